// What the terminal is told, and what the painter knows of its state: where its
// cursor stands, the colours in force, whether the cursor shows. Each change is
// written only when it changes something; what it writes waits in the output's
// pending bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hostpc/video/terminal_output.h"

namespace zum::hostpc {

class TerminalPen {
public:
    // The colours of a line feed's new lines: the terminal's own.
    static constexpr int kOwnColours = 0x100;

    explicit TerminalPen(TerminalOutput& output) : output_(output), out_(output.pending) {}

    bool at(int row, int column) const { return row == row_ && column == column_; }
    void move_to(int row, int column);
    // A PC attribute's colours (the blink bit as blinking text), or kOwnColours.
    void set_colours(int attribute);
    // A glyph at the cursor, which moves on; at the window's last column the
    // terminal holds it back, and where it stands is unknown then.
    void put_glyph(std::string_view glyph, int window_columns);
    // Blanks in the colours in force over `count` cells; the cursor stays.
    void erase(int count);
    // Line feeds on the window's last row (the window scrolls up by as many).
    void feed_lines(int window_rows, int count);
    void show_cursor(bool visible);
    // Shows it even where it shows already: the end and the hand-over to the log
    // leave the terminal with its cursor shown, whatever it was told before.
    void show_cursor_anyway();
    // Text went to the terminal past the pen: where its cursor stands is unknown.
    void forget_cursor() { row_ = column_ = -1; }
    // A child may have left the terminal anywhere, in any colours.
    void forget_all();
    // Bytes as they stand (a line end at the end of the run).
    void write(std::string_view bytes) { out_ += bytes; }

private:
    TerminalOutput& output_;
    std::string& out_;
    int attribute_ = -1;  // the SGR in force: a PC attribute, kOwnColours, or -1 unknown
    int row_ = -1;        // where the terminal's cursor stands in the window; -1 unknown
    int column_ = -1;
    int cursor_shown_ = -1;  // -1 unknown
};

}  // namespace zum::hostpc
