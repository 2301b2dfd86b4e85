// The text buffer shown on the host, in one of two ways.
//
// Drawn, on a terminal that takes cursor addressing and colours and whose window
// holds the screen: the buffer's 25 rows of 80 (or 40) cells in an area of the
// window, every byte as its code page 437 glyph, attributes as colours (the blink
// bit as blinking text), the hardware cursor and whether it shows. Only cells that
// changed since the last look are drawn, and only cells the program has stored:
// the buffer starts with every cell marked as not stored, and the terminal keeps
// showing its own text there. The area starts where the terminal's cursor stood,
// so an early report lands under the user's prompt. When the program first stores
// a cell over the user's lines (it clears its screen), those lines are moved up
// into the terminal's scrollback, as a terminal's own clear does, and the area is
// drawn at the top of the window. At the end the terminal's cursor is left on a
// fresh line below what the program left.
//
// Logged, when the output is no terminal, the terminal cannot draw (TERM dumb or
// unset) or its window is smaller than the screen: each complete screen is written
// as plain UTF-8 text under a numbered line of its own, each child program's run
// is followed by a line about it, and the host may add a closing line. A window
// that shrinks below the screen during the run turns the drawing into the log from
// then on; one that grows to hold it turns the log into drawing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostpc/video/host_terminal.h"

namespace zum::hostpc {

class HostPc;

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

// Where the area lies in the terminal's window at start.
struct AreaPlacement {
    int origin_row = 0;      // the window row of the buffer's first row
    int cursor_row = 0;      // the BIOS's start cursor in the buffer, 0-based
    int cursor_column = 0;   //
    int last_user_row = -1;  // the lowest window row that holds the user's text; -1: none
};

// The placement for a window of window_rows rows whose cursor stands at cursor
// (nothing: it did not say, so the whole window may hold text and the cursor is
// taken to be at the start of its last row); columns is the screen's width.
AreaPlacement place_area(int window_rows, std::optional<CursorPosition> cursor, int columns);

class TerminalDisplay {
public:
    // A cell as the buffer holds it before the program stores anything there (a
    // NUL in black on black, which the program never stores).
    static constexpr std::uint16_t kNotStored = 0x0000;

    explicit TerminalDisplay(HostPc& pc);
    ~TerminalDisplay();
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    // Once the video BIOS has set up the buffer: when drawing, every cell of the
    // page is marked as not stored and the BIOS's cursor is put where the
    // terminal's stands.
    void power_on();
    // The program called DOS or the BIOS: show what changed, when it is time to.
    void refresh();
    // Show what changed at once.
    void show_now();
    // A screen is complete and a child program takes over the display.
    void before_child();
    // The child program is done; note is the log's line about its run.
    void after_child(const std::string& note);
    // The program has ended: the last screen stays.
    void finish();
    // The program is about to write to the display's terminal through DOS, and
    // has written these bytes.
    void before_text();
    void text_written(const std::string& bytes);
    // A closing line for the log; nothing when the screens are drawn.
    void add_to_log(const std::string& line);

    bool draws() const { return mode_ == Mode::draw; }
    bool writes_log() const { return mode_ == Mode::log; }
    // The screen as plain text: a line per row, trailing blanks dropped, and no
    // empty rows after the last one that holds something.
    std::string screen_text() const;
    DisplayLog& log() { return log_; }

private:
    enum class Mode { none, draw, log };

    std::uint8_t* page() const;
    std::size_t page_bytes() const { return static_cast<std::size_t>(columns_) * 25 * 2; }
    std::uint16_t cell(const std::uint8_t* cells, int row, int column) const;
    bool fits() const;
    bool window_changed();
    bool look_changed() const;
    void look();
    void draw();
    bool stores_over_user_rows() const;
    void take_over();
    void draw_cells();
    // Draws cells of a row one after another from `column` on, as stored.
    void put_run(int row, int column, const std::vector<std::uint16_t>& values);
    int make_room(int window_row);
    void draw_cursor();
    void move_to(int row, int column);
    void set_attribute(int attribute);
    void start_drawing();
    void start_log();
    std::string small_window_note() const;
    void write_screen();
    // A line of the log, on a line of its own; write_line writes it at once.
    void add_line(const std::string& line);
    void write_line(const std::string& line);
    void emit();

    HostPc& pc_;
    Mode mode_ = Mode::none;
    bool window_from_terminal_ = false;  // the descriptor tells the window's size
    WindowSize window_{kAreaRows, kAreaColumns};
    int columns_ = 80;
    int origin_ = 0;                       // the window row of the buffer's first row
    int last_user_row_ = -1;               // the window rows down to this one hold the user's text
    int lowest_drawn_row_ = -1;            // the lowest window row the display drew on
    bool taken_over_ = false;              // the user's lines have gone up into the scrollback
    bool repaint_ = false;                 // the terminal may show anything over the area
    bool drawn_ = false;                   // some cell has been drawn
    CursorPosition start_{};               // the BIOS's start cursor, in the buffer
    CursorPosition real_start_{};          // where the terminal's cursor stood, in the window
    std::vector<std::uint8_t> last_page_;  // the page at the last look
    std::vector<std::uint16_t> shown_;     // what the terminal shows per cell
    int attribute_ = -1;                   // the SGR in force: a PC attribute, kOwnColours, or -1 unknown
    int cursor_row_ = -1;                  // where the terminal's cursor stands in the window; -1 unknown
    int cursor_column_ = -1;
    int cursor_shown_ = -1;   // -1 unknown
    bool line_start_ = true;  // the terminal's cursor is at the start of a line
    bool erases_ = true;      // blanks go out as erases in their colour
    std::string out_;
    DisplayLog log_;
    // The longest the terminal goes without a look while the program works.
    static constexpr std::chrono::milliseconds kLookEvery{50};
    std::chrono::steady_clock::time_point last_look_{};
    int cursor_wanted_ = -1;  // whether the program's cursor showed at the last look
};

}  // namespace zum::hostpc
