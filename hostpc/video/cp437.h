// Code page 437's glyphs (machine/cp437.h) as the host's UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "machine/cp437.h"

namespace zum::hostpc {

// The UTF-8 form of a byte's glyph.
inline std::string cp437_utf8(std::uint8_t byte) {
    const char32_t c = kCp437[byte];
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
}

// The UTF-8 form of every byte's glyph, made once.
inline const std::array<std::string, 256>& cp437_utf8_table() {
    static const auto table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = cp437_utf8(static_cast<std::uint8_t>(b));
        return t;
    }();
    return table;
}

// The code page 437 bytes of UTF-8 text whose characters all have a glyph; a
// character without one becomes "?".
inline std::string cp437_from_utf8(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        char32_t c = b0;
        std::size_t n = 1;
        if (b0 >= 0xE0) {
            c = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            n = 3;
        } else if (b0 >= 0xC0) {
            c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            n = 2;
        }
        i += n;
        char found = '?';
        if (c >= 0x20 && c < 0x7F) {
            found = static_cast<char>(c);
        } else {
            for (int b = 0x80; b < 256; ++b) {
                if (kCp437[static_cast<std::size_t>(b)] == c) found = static_cast<char>(b);
            }
        }
        bytes.push_back(found);
    }
    return bytes;
}

}  // namespace zum::hostpc
