// Whole reads and writes at an offset (see file_io.h).
#include "tools/pkzip/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace zum::pkzip {

// Transfers whole blocks at given offsets, resuming after short or interrupted calls and leaving
// the descriptor's own position alone. When either function returns false, part of the block may
// already have been transferred.
bool read_exactly(int fd, std::uint64_t offset, unsigned char* data, std::uint64_t size) {
    while (size > 0) {
        const ssize_t n = pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended with bytes still wanted; errno is not set then.
        if (n <= 0) return false;
        data += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::uint64_t>(n);
    }
    return true;
}

bool write_exactly(int fd, std::uint64_t offset, const unsigned char* data, std::uint64_t size) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        data += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace zum::pkzip
