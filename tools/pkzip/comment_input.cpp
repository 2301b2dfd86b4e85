// Standard input read as the new comment.
#include "tools/pkzip/comment_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zum::pkzip {

namespace {

// Gathers standard input chunk by chunk, appending to what the caller's buffer already holds. A
// comment that is too long still returns true, so the caller must check the size.
constexpr unsigned char kDosEndOfFile = 0x1A;

}  // namespace

bool read_comment(Bytes& comment, int& err) {
    unsigned char buf[8192];
    // At exactly the limit it reads once more, since only a further byte shows an overlong
    // comment.
    while (comment.size() <= kMaxCommentSize) {
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            return false;
        }
        if (n == 0) break;
        const unsigned char* begin = buf;
        const auto* stop =
            static_cast<const unsigned char*>(std::memchr(buf, kDosEndOfFile, static_cast<std::size_t>(n)));
        comment.insert(comment.end(), begin, stop != nullptr ? stop : begin + n);
        if (stop != nullptr) break;
    }
    return true;
}

}  // namespace zum::pkzip
