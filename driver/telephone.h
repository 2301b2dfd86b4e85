// The telephone number of the credits, drawn in double-line block digits over five
// rows of 41 characters: (NNN) NNN-NNNN. The digits are a build setting.
#pragma once

#include <array>

#ifndef ZUM_TELEPHONE
#define ZUM_TELEPHONE "2125550147"
#endif

namespace zum {

inline constexpr int kTelephoneRows = 5;
inline constexpr int kTelephoneWidth = 41;

// Each digit is three columns wide; rows top to bottom.
inline constexpr const char* kDigitGlyphs[10][kTelephoneRows] = {
    {"╔═╗", "║ ║", "║ ║", "║ ║", "╚═╝"},  // 0
    {"╒╗ ", " ║ ", " ║ ", " ║ ", "╘╩╛"},  // 1
    {"╒═╗", "  ║", "╔═╝", "║  ", "╚═╛"},  // 2
    {"╒═╗", "  ║", " ═╣", "  ║", "╘═╝"},  // 3
    {"╥ ╥", "║ ║", "╚═╣", "  ║", "  ╨"},  // 4
    {"╔═╕", "║  ", "╚═╗", "  ║", "╘═╝"},  // 5
    {"╔═╕", "║  ", "╠═╗", "║ ║", "╚═╝"},  // 6
    {"╒═╗", "  ║", "  ║", "  ║", "  ╨"},  // 7
    {"╔═╗", "║ ║", "╠═╣", "║ ║", "╚═╝"},  // 8
    {"╔═╗", "║ ║", "╚═╣", "  ║", "╘═╝"},  // 9
};
inline constexpr const char* kOpenParen[kTelephoneRows] = {" ╔", "╔╝", "║ ", "╚╗", " ╚"};
inline constexpr const char* kCloseParen[kTelephoneRows] = {"╗ ", "╚╗", " ║", "╔╝", "╝ "};
inline constexpr const char* kAfterParen = "  ";
inline constexpr const char* kHyphen[kTelephoneRows] = {"     ", "     ", " ═══ ", "     ", "     "};

// One row as UTF-8 text, zero-terminated.
using TelephoneRow = std::array<char, 4 * kTelephoneWidth>;

constexpr void append_utf8(TelephoneRow& row, int& at, const char* text) {
    for (int i = 0; text[i] != 0; ++i) row[static_cast<unsigned>(at++)] = text[i];
}

constexpr TelephoneRow telephone_row(int r, const char* digits = ZUM_TELEPHONE) {
    TelephoneRow row{};
    int at = 0;
    auto digit = [&](int i) { append_utf8(row, at, kDigitGlyphs[digits[i] - '0'][r]); };
    append_utf8(row, at, kOpenParen[r]);
    for (int i = 0; i < 3; ++i) digit(i);
    append_utf8(row, at, kCloseParen[r]);
    append_utf8(row, at, kAfterParen);
    for (int i = 3; i < 6; ++i) digit(i);
    append_utf8(row, at, kHyphen[r]);
    for (int i = 6; i < 10; ++i) digit(i);
    row[static_cast<unsigned>(at)] = 0;
    return row;
}

inline constexpr TelephoneRow kTelephone[kTelephoneRows] = {telephone_row(0), telephone_row(1), telephone_row(2),
                                                            telephone_row(3), telephone_row(4)};

}  // namespace zum
