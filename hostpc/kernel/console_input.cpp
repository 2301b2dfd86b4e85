// The console's input: a terminal read at each opening, any other standard input
// read once to its end and handed out from its start at every opening.
#include "hostpc/kernel/console_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostpc/core/host_io.h"

namespace zum::hostpc {

namespace {

// Decides whether standard input can serve as the console's input and hands out descriptors that
// read it. A terminal is only duplicated; anything else goes through read_stream, whose bytes and
// verdict stay in bytes_ and error_ for every later call. open_reader asks usable first, so a
// caller may start with either.
constexpr const char* kWhat = "standard input, which the comment file CON or KYBD: reads, ";

std::string why_unusable(int error) {
    switch (error) {
        case ENODATA:
            return std::string(kWhat) +
                   "is no terminal and held nothing: an empty comment would remove every archive's own, so none "
                   "is given (NUL names an empty comment on purpose)";
        case EFBIG: return std::string(kWhat) + "is no terminal and holds more than 1 MiB, more than any comment";
        default: return std::string(kWhat) + "could not be read: " + std::strerror(error);
    }
}

}  // namespace

ConsoleInput::ConsoleInput(int stdin_fd, RunListener* events)
    : fd_(stdin_fd), events_(events), terminal_(stdin_fd >= 0 && ::isatty(stdin_fd) == 1) {}

void ConsoleInput::read_stream() {
    read_ = true;
    if (fd_ < 0) {
        error_ = EBADF;
        return;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = errno;
            break;
        }
        if (n == 0) break;
        bytes_.append(buffer, static_cast<std::size_t>(n));
        // Tested after the append, so bytes_ may pass the limit by up to one buffer before the
        // loop ends; a stream of exactly 1,048,576 bytes is still accepted.
        if (bytes_.size() > kLongestStream) {
            error_ = EFBIG;
            break;
        }
    }
    if (error_ == 0 && bytes_.empty()) error_ = ENODATA;
    if (error_ != 0) {
        // What was read before an error is dropped, so an unusable stream keeps only its errno.
        // Because read_ is already set, the refusal is told once.
        bytes_.clear();
        if (events_ != nullptr) events_->pc_refused(PcRefusal{why_unusable(error_)});
    }
}

int ConsoleInput::usable() {
    if (terminal_) return 0;
    if (!read_) read_stream();
    return error_;
}

int ConsoleInput::open_reader() {
    if (terminal_) {
        const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
        return copy >= 0 ? copy : -errno;
    }
    if (const int error = usable(); error != 0) return -error;
    const int made = ::memfd_create("zum console input", MFD_CLOEXEC);
    if (made < 0) return -errno;
    // Numbered above the standard three, which a child's streams are handed to.
    const int fd = made >= 3 ? made : ::fcntl(made, F_DUPFD_CLOEXEC, 3);
    if (fd != made) ::close(made);
    if (fd < 0) return -errno;
    // Writing leaves the file offset at the end; without the seek back to 0 the reader would see
    // an empty input.
    if (write_fully(fd, bytes_.data(), bytes_.size()) != bytes_.size() || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -EIO;
    }
    return fd;
}

}  // namespace zum::hostpc
