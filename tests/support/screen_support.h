// Helpers of the screen tests: texts in code page 437, runs of cells, and a small
// terminal that reads what the display writes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hostpc/video/cp437.h"
#include "tests/support/test_pc.h"

namespace zum::test {

inline std::string cp437(const std::string& utf8) { return hostpc::cp437_from_utf8(utf8); }

inline void print(Runtime& rt, const std::string& bytes) { screen_print_text(rt, value_of(rt, bytes)); }

inline void write(Runtime& rt, const std::string& bytes) {
    screen_write(rt, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint16_t>(bytes.size()));
}

// n characters of a row from a column, 1-based.
inline std::string cells(const TestPc& t, int row, int column, int n) {
    std::string s;
    for (int c = column; c < column + n; ++c) s.push_back(static_cast<char>(t.character(row, c)));
    return s;
}

// The whole page, characters and attributes, row by row.
inline std::vector<std::uint16_t> page_cells(const TestPc& t, int columns) {
    std::vector<std::uint16_t> v;
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= columns; ++c)
            v.push_back(static_cast<std::uint16_t>(t.character(r, c) | (t.attribute(r, c) << 8)));
    }
    return v;
}

// The terminal colour of a PC colour number: the terminal counts red as 1 and
// blue as 4; 8 to 15 are the bright ones.
inline int terminal_colour(int pc_colour) {
    constexpr int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[pc_colour & 7] + (pc_colour & 8);
}

// A glyph that shows nothing but its cell's background.
inline bool blank_glyph(char32_t glyph) { return glyph == U' '; }

struct TermCell {
    char32_t glyph = U' ';
    int fg = -1;  // terminal colour 0 to 15, -1 default
    int bg = -1;  // 0 to 7, -1 default
    bool blink = false;
    bool written = false;  // a glyph or an erase reached the cell
};

// Reads cursor positioning (CSI H), SGR (CSI m), erasing characters (CSI X, which
// leaves blanks in the background colour in force and the cursor where it is) and
// cursor visibility (CSI ?25h/l) and places UTF-8 glyphs; anything else that is a
// control is noted as stray. A line feed goes to the start of the next line (a
// terminal's output takes it as a carriage return and a line feed), and on the
// last row moves every row up, the top one into the scrollback.
class VirtualTerminal {
public:
    VirtualTerminal(int rows = 25, int columns = 80) : rows_(rows), columns_(columns), cells_(rows * columns) {}

    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B) {
                i = escape(bytes, i);
            } else if (b == '\n') {
                line_feed();
                ++i;
            } else if (b == '\r') {
                column_ = 0;
                ++i;
            } else if (b < 0x20 || b == 0x7F) {
                ++stray_controls;
                ++i;
            } else {
                put(decode(bytes, i));
            }
        }
    }
    // Newlines end lines, as in a capture of a pane: they never scroll.
    void read_lines() { lines_ = true; }
    // The rows moved up into the scrollback, oldest first.
    std::vector<std::u32string> scrollback;
    std::u32string text_of_row(int row) const {
        std::u32string text;
        for (int c = 0; c < columns_; ++c) text += at(row, c).glyph;
        while (!text.empty() && text.back() == U' ') text.pop_back();
        return text;
    }

    const TermCell& at(int row, int column) const { return cells_[row * columns_ + column]; }
    int row() const { return row_; }
    int column() const { return column_; }
    bool cursor_visible = true;
    int stray_controls = 0;
    int unknown_sequences = 0;

private:
    static char32_t decode(const std::string& s, std::size_t& i) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n);
        return c;
    }
    void line_feed() {
        column_ = 0;
        if (lines_ || row_ < rows_ - 1) {
            ++row_;
            return;
        }
        scrollback.push_back(text_of_row(0));
        cells_.erase(cells_.begin(), cells_.begin() + columns_);
        cells_.resize(static_cast<std::size_t>(rows_ * columns_));
    }
    void put(char32_t glyph) {
        if (glyph >= 0x80 && glyph < 0xA0) ++stray_controls;
        if (row_ < rows_ && column_ < columns_) {
            TermCell& c = cells_[row_ * columns_ + column_];
            c.glyph = glyph;
            c.fg = fg_;
            c.bg = bg_;
            c.blink = blink_;
            c.written = true;
        }
        ++column_;
    }
    void erase(int count) {
        for (int c = column_; c < std::min(column_ + count, columns_); ++c) {
            if (row_ < rows_) cells_[row_ * columns_ + c] = TermCell{U' ', -1, bg_, false, true};
        }
    }
    std::size_t escape(const std::string& s, std::size_t i) {
        if (i + 1 >= s.size() || s[i + 1] != '[') {
            ++unknown_sequences;
            return i + 1;
        }
        std::size_t j = i + 2;
        bool private_mode = false;
        if (j < s.size() && s[j] == '?') {
            private_mode = true;
            ++j;
        }
        std::vector<int> params{0};
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
            if (s[j] == ';')
                params.push_back(0);
            else
                params.back() = params.back() * 10 + (s[j] - '0');
            ++j;
        }
        if (j >= s.size()) return j;
        const char final = s[j];
        if (private_mode && params[0] == 25 && (final == 'h' || final == 'l')) {
            cursor_visible = final == 'h';
        } else if (!private_mode && final == 'H') {
            row_ = (params.size() > 0 && params[0] > 0 ? params[0] : 1) - 1;
            column_ = (params.size() > 1 && params[1] > 0 ? params[1] : 1) - 1;
        } else if (!private_mode && final == 'm') {
            sgr(params);
        } else if (!private_mode && final == 'X') {
            erase(params[0] > 0 ? params[0] : 1);
        } else {
            ++unknown_sequences;
        }
        return j + 1;
    }
    void sgr(const std::vector<int>& p) {
        for (std::size_t k = 0; k < p.size(); ++k) {
            const int v = p[k];
            if (v == 0)
                fg_ = bg_ = -1, blink_ = false;
            else if (v == 5)
                blink_ = true;
            else if (v == 25)
                blink_ = false;
            else if (v >= 30 && v <= 37)
                fg_ = v - 30;
            else if (v == 39)
                fg_ = -1;
            else if (v >= 40 && v <= 47)
                bg_ = v - 40;
            else if (v == 49)
                bg_ = -1;
            else if (v >= 90 && v <= 97)
                fg_ = v - 90 + 8;
            else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                (v == 38 ? fg_ : bg_) = p[k + 2];
                k += 2;
            } else if (v == 1 || v == 22) {
            } else {
                ++unknown_sequences;
            }
        }
    }

    int rows_, columns_;
    std::vector<TermCell> cells_;
    int row_ = 0, column_ = 0;
    int fg_ = -1, bg_ = -1;
    bool blink_ = false;
    bool lines_ = false;
};

// Whether the terminal shows the page as the text buffer holds it: glyphs and
// colours of every cell, the page's first row on the terminal's row origin. A cell
// the program never stored (a NUL in black on black) is one the display leaves
// alone: a blank in the terminal's own colours on a fresh terminal.
inline std::string mismatch(const VirtualTerminal& term, const TestPc& t, int columns, int origin = 0) {
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= columns; ++c) {
            const TermCell& cell = term.at(origin + r - 1, c - 1);
            const std::uint8_t a = t.attribute(r, c);
            if (t.character(r, c) == 0 && a == 0) {
                if (cell.glyph != U' ' || cell.fg != -1 || cell.bg != -1)
                    return "row " + std::to_string(r) + " column " + std::to_string(c) + " (not stored)";
                continue;
            }
            const char32_t glyph = kCp437[t.character(r, c)];
            // A blank shows only its background: its colour of text and blinking
            // are nothing to see.
            const bool shows_text = !blank_glyph(glyph);
            if (cell.glyph != glyph || (shows_text && cell.fg != terminal_colour(a & 0x0F)) ||
                cell.bg != terminal_colour((a >> 4) & 7) || (shows_text && cell.blink != ((a & 0x80) != 0))) {
                return "row " + std::to_string(r) + " column " + std::to_string(c);
            }
        }
    }
    return "";
}

}  // namespace zum::test
