// The stand-in's one reader of little-endian numbers: every field of a ZIP archive and
// of the rollback journal is stored lowest byte first.
#pragma once

#include <cstdint>

namespace zum::pkzip {

// The number in the `size` bytes at p (1 to 8), lowest byte first.
constexpr std::uint64_t read_le(const unsigned char* p, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

constexpr std::uint16_t read_le16(const unsigned char* p) { return static_cast<std::uint16_t>(read_le(p, 2)); }
constexpr std::uint32_t read_le32(const unsigned char* p) { return static_cast<std::uint32_t>(read_le(p, 4)); }
constexpr std::uint64_t read_le64(const unsigned char* p) { return read_le(p, 8); }

}  // namespace zum::pkzip
