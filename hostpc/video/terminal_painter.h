// The text buffer drawn on a terminal whose window holds the screen: only the cells
// that changed and that the program stored, colours by SGR, the user's lines kept
// above the area or moved up into the scrollback (docs/emulated-pc.md, "The
// display"). Each step gives false when the window no longer holds the screen: the
// painter has stopped then, and the screen log takes over.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "hostpc/core/pc_memory.h"
#include "hostpc/core/settings.h"
#include "hostpc/video/host_terminal.h"
#include "hostpc/video/terminal_output.h"
#include "hostpc/video/terminal_pen.h"
#include "hostpc/video/video_bios.h"

namespace zum::hostpc {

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

class TerminalPainter {
public:
    // A cell as the buffer holds it before the program stores anything there (a
    // NUL in black on black, which the program never stores).
    static constexpr std::uint16_t kNotStored = 0x0000;

    TerminalPainter(PcMemory& memory, VideoBios& video, const PcSettings& settings, TerminalOutput& output,
                    TerminalWindow& window);

    // Drawing begins at power-on: every cell of the page is marked as not stored
    // and the BIOS's cursor is put where the terminal's stands.
    void start();
    // Drawing begins again, when the window has grown to hold the screen: what the
    // terminal shows is the user's text then, and goes up with the first cell.
    void start_again();
    // The program called the PC: what it stored reaches the terminal when it is time.
    bool look_when_due();
    // What it stored reaches the terminal at once (before its text comes).
    bool show_now();
    // A screen is complete and a child program takes over the terminal.
    bool hand_over();
    // The child is done: it may have written anything anywhere.
    void take_back();
    // The program has ended: the last screen stays, the prompt comes on a fresh line.
    bool finish();
    // Text went to the terminal past the painter: where its cursor stands is unknown.
    void forget_cursor() { pen_.forget_cursor(); }
    // The window no longer holds the screen: the terminal's cursor goes below what
    // it shows, in its own colours, and the log goes on from there.
    void stop();

private:
    std::uint8_t* page() const;
    std::size_t page_bytes() const { return static_cast<std::size_t>(columns_) * kAreaRows * 2; }
    std::uint16_t cell(const std::uint8_t* cells, int row, int column) const;
    bool look_changed() const;
    bool look();
    bool draw();
    bool stores_over_user_rows() const;
    void take_over_window();
    void draw_cells();
    // Draws cells of a row one after another from `column` on, as stored.
    void put_run(int row, int column, const std::vector<std::uint16_t>& values);
    int make_room(int window_row);
    void draw_cursor();

    PcMemory& memory_;
    VideoBios& video_;
    const PcSettings& settings_;
    TerminalOutput& output_;
    TerminalPen pen_;
    TerminalWindow& window_;
    int columns_ = kAreaColumns;
    int origin_ = 0;                       // the window row of the buffer's first row
    int last_user_row_ = -1;               // the window rows down to this one hold the user's text
    int lowest_drawn_row_ = -1;            // the lowest window row the painter drew on
    bool taken_over_ = false;              // the user's lines have gone up into the scrollback
    bool repaint_ = false;                 // the terminal may show anything over the area
    bool drawn_ = false;                   // some cell has been drawn
    CursorPosition start_{};               // the BIOS's start cursor, in the buffer
    CursorPosition real_start_{};          // where the terminal's cursor stood, in the window
    std::vector<std::uint8_t> last_page_;  // the page at the last look
    std::vector<std::uint16_t> shown_;     // what the terminal shows per cell
    bool erases_ = true;                   // blanks go out as erases in their colour
    // The longest the terminal goes without a look while the program works.
    static constexpr std::chrono::milliseconds kLookEvery{50};
    std::chrono::steady_clock::time_point last_look_{};
    int cursor_wanted_ = -1;  // whether the program's cursor showed at the last look
};

}  // namespace zum::hostpc
