// Writing to a host file descriptor as far as it takes the bytes.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace zum::hostpc {

// Writes the bytes, going on after an interrupted or short write, and waiting
// while a descriptor that does not block is full (a slow reader of a pipe): its
// bytes are never given up for that. Stops at an error (a display or console that
// has gone away is not the program's failure); error, when given, gets its errno
// (0 when everything was written, or fd is -1: no descriptor). Gives the count
// written.
inline std::size_t write_fully(int fd, const void* data, std::size_t size, int* error = nullptr) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    int failure = 0;  // none: no descriptor is nothing to write to
    while (fd >= 0 && done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd writable {
                fd, POLLOUT, 0
            };
            if (::poll(&writable, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n <= 0) {
            failure = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error != nullptr) *error = failure;
    return done;
}

}  // namespace zum::hostpc
