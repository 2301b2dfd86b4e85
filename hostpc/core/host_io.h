// Writing to a host file descriptor as far as it takes the bytes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace zum::hostpc {

// Writes the bytes, going on after an interrupted or short write; stops at an
// error (a display or console that has gone away is not the program's failure).
// Gives the count written.
inline std::size_t write_fully(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (fd >= 0 && done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace zum::hostpc
