// The control sequences the painter sends: cursor moves, colours, erases.
#include "hostpc/video/terminal_pen.h"

#include <array>

namespace zum::hostpc {

namespace {

// The PC's colour numbers in the order of the terminal's: blue is the PC's 1 and
// the terminal's 4, red the other way round.
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgr_of(int attribute) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    std::string s = "\x1b[0;";
    s += std::to_string((foreground >= 8 ? 90 : 30) + kTerminalColour[foreground & 7]);
    s += ';';
    s += std::to_string(40 + kTerminalColour[background]);
    if (attribute & 0x80) s += ";5";
    s += 'm';
    return s;
}

// Made once: the SGR of every attribute.
const std::array<std::string, 256>& sgr_table() {
    static const auto table = [] {
        std::array<std::string, 256> t;
        for (int a = 0; a < 256; ++a) t[static_cast<std::size_t>(a)] = sgr_of(a);
        return t;
    }();
    return table;
}

// A number of a control sequence, in decimal (a row or column from 1 on).
void append_decimal(std::string& out, int number) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (n > 0) out += digits[--n];
}

}  // namespace

void TerminalPen::move_to(int row, int column) {
    if (at(row, column)) return;
    out_ += "\x1b[";
    append_decimal(out_, row + 1);
    out_ += ';';
    append_decimal(out_, column + 1);
    out_ += 'H';
    row_ = row;
    column_ = column;
}

void TerminalPen::set_colours(int attribute) {
    if (attribute == attribute_) return;
    if (attribute == kOwnColours) {
        out_ += "\x1b[0m";
    } else {
        out_ += sgr_table()[static_cast<std::size_t>(attribute & 0xFF)];
    }
    attribute_ = attribute;
    ++output_.log.attribute_changes;
}

void TerminalPen::put_glyph(std::string_view glyph, int window_columns) {
    out_ += glyph;
    if (++column_ >= window_columns) forget_cursor();
}

void TerminalPen::erase(int count) {
    out_ += "\x1b[";
    append_decimal(out_, count);
    out_ += 'X';
}

void TerminalPen::feed_lines(int window_rows, int count) {
    set_colours(kOwnColours);
    move_to(window_rows - 1, 0);
    out_.append(static_cast<std::size_t>(count), '\n');
    output_.log.lines_pushed += count;
}

void TerminalPen::show_cursor(bool visible) {
    if (cursor_shown_ == static_cast<int>(visible)) return;
    out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_shown_ = visible;
}

void TerminalPen::show_cursor_anyway() {
    out_ += "\x1b[?25h";
    cursor_shown_ = 1;
}

void TerminalPen::forget_all() {
    attribute_ = -1;
    forget_cursor();
    cursor_shown_ = -1;
}

}  // namespace zum::hostpc
