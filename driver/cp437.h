// The driver's texts are written in the source as the characters they show and
// stored in code page 437, the code of the PC's screen, when the program is built.
#pragma once

#include <cstdint>

namespace zum {

struct Cp437Glyph {
    char32_t unicode;
    std::uint8_t code;
};

// The box-drawing characters the screens use.
inline constexpr Cp437Glyph kBoxGlyphs[] = {
    {U'│', 0xB3}, {U'┤', 0xB4}, {U'╡', 0xB5}, {U'╢', 0xB6}, {U'╖', 0xB7}, {U'╕', 0xB8}, {U'╣', 0xB9}, {U'║', 0xBA},
    {U'╗', 0xBB}, {U'╝', 0xBC}, {U'╜', 0xBD}, {U'╛', 0xBE}, {U'┐', 0xBF}, {U'└', 0xC0}, {U'┴', 0xC1}, {U'┬', 0xC2},
    {U'├', 0xC3}, {U'─', 0xC4}, {U'┼', 0xC5}, {U'╞', 0xC6}, {U'╟', 0xC7}, {U'╚', 0xC8}, {U'╔', 0xC9}, {U'╩', 0xCA},
    {U'╦', 0xCB}, {U'╠', 0xCC}, {U'═', 0xCD}, {U'╬', 0xCE}, {U'╧', 0xCF}, {U'╨', 0xD0}, {U'╤', 0xD1}, {U'╥', 0xD2},
    {U'╙', 0xD3}, {U'╘', 0xD4}, {U'╒', 0xD5}, {U'╓', 0xD6}, {U'╫', 0xD7}, {U'╪', 0xD8}, {U'┘', 0xD9}, {U'┌', 0xDA},
};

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

// The code page 437 byte of an ASCII or box-drawing character; 0 for any other,
// which no text of the driver holds (the pool's build checks it).
constexpr std::uint8_t cp437_code(char32_t c) {
    if (c < 0x80) return static_cast<std::uint8_t>(c);
    for (const auto& g : kBoxGlyphs) {
        if (g.unicode == c) return g.code;
    }
    return 0;
}

}  // namespace zum
