// The text buffer shown on the host terminal: the top-left 80 x 25 (or 40 x 25)
// cells of the window, every byte as its code page 437 glyph, attributes as
// colours (the blink bit as blinking text), the hardware cursor and whether it
// shows. Only cells that changed since the last look are drawn. When the output
// is no terminal, each complete screen is written as plain UTF-8 text instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zum::hostpc {

class HostPc;

// What reached the terminal, for tests and benchmarks.
struct DisplayLog {
    long bytes_written = 0;
    long cells_drawn = 0;
    long cursor_moves = 0;  // moves to a cell before drawing a run of cells
    long attribute_changes = 0;
    int screens_written = 0;  // plain-text screens
};

class TerminalDisplay {
public:
    explicit TerminalDisplay(HostPc& pc);
    ~TerminalDisplay();
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    // The program called DOS or the BIOS: show what changed.
    void refresh();
    // A child program has had the terminal: show everything again.
    void redraw_all();
    // A screen is complete and a child program takes over the display.
    void before_child();
    // The program has ended: the last screen stays.
    void finish();

    // The screen as plain text: a line per row, trailing blanks dropped, and no
    // empty rows after the last one that holds something.
    std::string screen_text() const;
    DisplayLog& log() { return log_; }

private:
    bool complete_screen();
    struct Cell {
        std::uint8_t character;
        std::uint8_t attribute;
        bool operator==(const Cell&) const = default;
    };
    Cell buffer_cell(int row, int column) const;
    bool drawing() const;
    bool taking_over();
    void draw_changes(bool everything);
    void draw_cursor();
    void move_to(int row, int column);
    void set_attribute(std::uint8_t attribute);
    void emit();

    HostPc& pc_;
    int columns_ = 80;
    bool taken_over_ = false;
    std::vector<Cell> shadow_;
    bool attribute_known_ = false;
    std::uint8_t attribute_ = 0;
    int cursor_row_ = -1;  // where the terminal's cursor stands, 0-based; -1 unknown
    int cursor_column_ = -1;
    int cursor_shown_ = -1;  // -1 unknown
    std::string out_;
    DisplayLog log_;
};

}  // namespace zum::hostpc
