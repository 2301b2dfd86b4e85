// What the two halves of the display share: the bytes on their way to the display's
// descriptor, whether its cursor stands at a line's start, and its window.
#pragma once

#include <string>

#include "hostpc/core/run_events.h"
#include "hostpc/video/host_terminal.h"

namespace zum::hostpc {

// What reached the terminal, for tests and benchmarks.
struct DisplayLog {
    long bytes_written = 0;
    long writes = 0;
    long cells_drawn = 0;
    long cursor_moves = 0;  // moves to a cell before drawing a run of cells
    long attribute_changes = 0;
    long lines_pushed = 0;    // window lines moved up into the scrollback
    int screens_written = 0;  // plain-text screens
};

// The bytes of one step go out in one write. The first write that fails is told
// to the run's events (when given), once.
struct TerminalOutput {
    int fd = -1;
    bool to_terminal = false;
    RunListener* events = nullptr;
    bool failure_told = false;
    std::string pending;
    // Whether the terminal's cursor is at the start of a line: a line of the log
    // then needs no line end before it.
    bool line_start = true;
    DisplayLog log;

    void emit();
    // A line on a line of its own; write_line sends it at once.
    void add_line(const std::string& line);
    void write_line(const std::string& line);
};

// The window the screens are shown in, as the display last read it.
struct TerminalWindow {
    bool from_terminal = false;  // the descriptor tells the window's size
    WindowSize size{kAreaRows, kAreaColumns};
    int screen_columns = kAreaColumns;  // the screen's width: 80, or 40

    bool fits() const { return size.rows >= kAreaRowsShown && size.columns >= screen_columns; }
    // Reads the size again; true when it changed.
    bool changed(int fd);
    // The log's note for a window too small to draw the screens in.
    std::string too_small_note() const;
};

}  // namespace zum::hostpc
