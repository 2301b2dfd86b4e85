// Whole reads and writes at an offset, retried after a signal, for the stand-in's files.
#pragma once

#include <cstdint>

namespace zum::pkzip {

// Exactly size bytes at offset; false on a short read or an error (errno tells).
bool read_exactly(int fd, std::uint64_t offset, unsigned char* data, std::uint64_t size);

// All size bytes at offset; false on an error (errno tells).
bool write_exactly(int fd, std::uint64_t offset, const unsigned char* data, std::uint64_t size);

}  // namespace zum::pkzip
