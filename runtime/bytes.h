// Byte copies for freestanding code.
#pragma once

#include <cstdint>

namespace zum {

inline void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) to[i] = from[i];
}

inline void move_bytes(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count) {
    if (to < from) {
        copy_bytes(to, from, count);
    } else {
        for (std::uint32_t i = count; i > 0; --i) to[i - 1] = from[i - 1];
    }
}

inline void fill_bytes(void* to, std::uint8_t value, std::uint32_t count) {
    auto* p = static_cast<std::uint8_t*>(to);
    for (std::uint32_t i = 0; i < count; ++i) p[i] = value;
}

inline std::uint16_t read_le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline void write_le16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr std::uint8_t upper_ascii(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

}  // namespace zum

namespace zum {

// The number text of the run time: a sign position ("-" or a blank) and the
// decimal digits without leading zeros. out holds at least 11 bytes; gives the length.
inline std::uint8_t decimal_text(std::uint32_t magnitude, bool negative, std::uint8_t* out) {
    std::uint8_t digits[10];
    std::uint8_t n = 0;
    do {
        digits[n++] = static_cast<std::uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    out[0] = negative ? '-' : ' ';
    for (std::uint8_t i = 0; i < n; ++i) out[1 + i] = digits[n - 1 - i];
    return static_cast<std::uint8_t>(n + 1);
}

}  // namespace zum
