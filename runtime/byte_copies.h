// Byte copies for freestanding code (no library's memcpy there); the PC's
// little-endian words and DOS's letter case come from machine/bytes.h.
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
