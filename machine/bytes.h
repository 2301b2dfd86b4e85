// The PC's byte conventions, for both sides of the Machine interface: a word in
// memory is little-endian, and DOS folds letter case in ASCII only (bytes of 80h
// and above stay as they are). Freestanding: the run time includes it too.
#pragma once

#include <cstdint>

namespace zum {

inline std::uint16_t read_le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline void write_le16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr std::uint8_t upper_ascii(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

constexpr std::uint8_t lower_ascii(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}

// The same for the characters of host text.
constexpr char upper_ascii(char c) { return static_cast<char>(upper_ascii(static_cast<std::uint8_t>(c))); }
constexpr char lower_ascii(char c) { return static_cast<char>(lower_ascii(static_cast<std::uint8_t>(c))); }

}  // namespace zum
