// The driver's texts are written in the source as the characters they show and
// stored in code page 437, the code of the PC's screen, when the program is built.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/cp437.h"

namespace zum {

// Decodes one UTF-8 character at text[i] and steps i past it.
constexpr char32_t utf8_next(const char* text, int& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        i += 1;
        return b0;
    }
    const auto b1 = static_cast<unsigned char>(text[i + 1]) & 0x3Fu;
    if (b0 < 0xE0) {
        i += 2;
        return ((b0 & 0x1Fu) << 6) | b1;
    }
    const auto b2 = static_cast<unsigned char>(text[i + 2]) & 0x3Fu;
    i += 3;
    return ((b0 & 0x0Fu) << 12) | (b1 << 6) | b2;
}

// The code page 437 byte of an ASCII character or of a glyph of the upper half (the
// screens' box-drawing characters); 0 for any other, which no text of the driver
// holds (the pool's build checks it).
constexpr std::uint8_t cp437_code(char32_t c) {
    if (c < 0x80) return static_cast<std::uint8_t>(c);
    for (int code = 0x80; code < 0x100; ++code) {
        if (kCp437[static_cast<std::size_t>(code)] == c) return static_cast<std::uint8_t>(code);
    }
    return 0;
}

}  // namespace zum
