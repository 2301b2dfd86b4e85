// Byte copies for freestanding code; the PC's little-endian words and DOS's
// letter case come from machine/bytes.h.
#pragma once

#include <cstdint>

#include "machine/bytes.h"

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
