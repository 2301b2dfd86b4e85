// The text buffer drawn on the host terminal: only the cells that changed and that
// the program stored, colours by SGR, blanks as erases, the cursor as the program
// has it.
#include "hostpc/video/terminal_painter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "hostpc/video/cp437.h"
#include "machine/bytes.h"

namespace zum::hostpc {

namespace {

constexpr int kRows = kAreaRows;
constexpr int kOwnColours = TerminalPen::kOwnColours;
// The report's line end, one row below the cursor, stays above row 25, so that
// the run time never scrolls the user's lines within its window of rows 1 to 24.
constexpr int kLastStartRow = kRows - 3;

bool blank(std::uint8_t character) { return character == 0x20 || character == 0x00; }

// Blanks this many or more in one colour go out as an erase of that many cells
// (shorter, the cursor moves after them would cost more than the spaces).
constexpr std::size_t kShortestErase = 8;

// The attribute a cell's blank shows, kOwnColours for a cell not stored (a blank in
// the terminal's own colours), or -1 for a cell that is no blank.
int blank_attribute(std::uint16_t value) {
    if (value == TerminalPainter::kNotStored) return kOwnColours;
    return blank(static_cast<std::uint8_t>(value & 0xFF)) ? value >> 8 : -1;
}

// How many cells from `from` on are blanks in the same attribute as the first; 0
// when it is no blank.
std::size_t same_blanks(const std::vector<std::uint16_t>& values, std::size_t from) {
    const int attribute = blank_attribute(values[from]);
    if (attribute < 0) return 0;
    std::size_t end = from + 1;
    while (end < values.size() && blank_attribute(values[end]) == attribute) ++end;
    return end - from;
}

}  // namespace

AreaPlacement place_area(int window_rows, std::optional<CursorPosition> cursor, int columns) {
    AreaPlacement p;
    int row = window_rows - 1;
    int column = 0;
    p.last_user_row = window_rows - 1;
    if (cursor) {
        row = std::clamp(cursor->row, 0, window_rows - 1);
        column = std::max(cursor->column, 0);
        p.last_user_row = column > 0 ? row : row - 1;
    }
    // The program starts where the terminal's cursor stands, as on a PC: a report
    // made before any screen begins with a line end, so at the start of a line it
    // leaves that line empty between the user's text and itself.
    p.origin_row = std::max(0, row - kLastStartRow);
    p.cursor_row = row - p.origin_row;
    p.cursor_column = std::min(column, columns - 1);
    return p;
}

TerminalPainter::TerminalPainter(PcMemory& memory, VideoBios& video, const PcSettings& settings, TerminalOutput& output,
                                 TerminalWindow& window)
    : memory_(memory), video_(video), settings_(settings), output_(output), pen_(output), window_(window) {}

std::uint8_t* TerminalPainter::page() const { return memory_.at(video_.page_address()); }

std::uint16_t TerminalPainter::cell(const std::uint8_t* cells, int row, int column) const {
    return read_le16(cells + static_cast<std::size_t>((row * columns_ + column) * 2));
}

void TerminalPainter::start() {
    const auto& s = settings_;
    columns_ = video_.columns();
    erases_ = s.terminal_erases_in_colour;

    // Where the area lies, and where the program's cursor starts in it.
    AreaPlacement p;
    if (s.terminal_cursor_row >= 0 || window_.from_terminal || s.terminal_rows > 0) {
        std::optional<CursorPosition> cursor;
        if (s.terminal_cursor_row >= 0) cursor = CursorPosition{s.terminal_cursor_row, s.terminal_cursor_column};
        p = place_area(window_.size.rows, cursor, columns_);
        real_start_ = cursor ? *cursor : CursorPosition{window_.size.rows - 1, 0};
        video_.place_cursor(video_.active_page(), static_cast<std::uint8_t>(p.cursor_row),
                            static_cast<std::uint8_t>(p.cursor_column));
    } else {
        // A file standing for a terminal: the area at its top, the cursor as the
        // settings put it, the rows above it the user's.
        p.cursor_row = s.cursor_row;
        p.cursor_column = s.cursor_column;
        p.last_user_row = s.cursor_column > 0 ? s.cursor_row : s.cursor_row - 1;
        real_start_ = CursorPosition{s.cursor_row, s.cursor_column};
    }
    origin_ = p.origin_row;
    last_user_row_ = p.last_user_row;
    start_ = CursorPosition{p.cursor_row, p.cursor_column};
    output_.line_start = real_start_.column == 0;

    std::uint8_t* cells = page();
    for (std::size_t at = 0; at < page_bytes(); at += 2) write_le16(cells + at, kNotStored);
    last_page_.assign(cells, cells + page_bytes());
    shown_.assign(page_bytes() / 2, kNotStored);
}

void TerminalPainter::start_again() {
    origin_ = 0;
    last_user_row_ = window_.size.rows - 1;
    lowest_drawn_row_ = -1;
    taken_over_ = false;
    repaint_ = false;
    drawn_ = false;
    real_start_ = CursorPosition{window_.size.rows - 1, 0};
    start_ = CursorPosition{-1, -1};
    pen_.forget_all();
    last_page_.assign(page_bytes(), 0xFF);
    shown_.assign(page_bytes() / 2, kNotStored);
}

bool TerminalPainter::look_changed() const {
    return repaint_ || video_.columns() != columns_ || std::memcmp(page(), last_page_.data(), page_bytes()) != 0;
}

bool TerminalPainter::draw() {
    if (window_.changed(settings_.display_fd)) {
        if (!window_.fits()) return false;
        // The terminal may have moved its lines about; the area is drawn again.
        if (taken_over_) repaint_ = true;
    }
    if (video_.columns() != columns_) {
        columns_ = video_.columns();
        window_.screen_columns = columns_;
        if (!window_.fits()) return false;
        shown_.assign(page_bytes() / 2, kNotStored);
        repaint_ = true;
    }
    if (!taken_over_ && stores_over_user_rows()) take_over_window();
    draw_cells();
    const std::uint8_t* cells = page();
    last_page_.assign(cells, cells + page_bytes());
    repaint_ = false;
    return true;
}

// Whether the program has stored a cell on a row that shows the user's text.
bool TerminalPainter::stores_over_user_rows() const {
    const std::uint8_t* cells = page();
    for (int row = 0; row < kRows && origin_ + row <= last_user_row_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            if (cell(cells, row, column) != kNotStored) return true;
        }
    }
    return false;
}

// The user's lines, and whatever was drawn below them, go up into the scrollback
// by line feeds on the window's last row; the window is blank then, and the area
// is at its top.
void TerminalPainter::take_over_window() {
    const int lines = std::min(std::max(last_user_row_, lowest_drawn_row_) + 1, window_.size.rows);
    pen_.set_colours(kOwnColours);
    if (lines > 0) pen_.feed_lines(window_.size.rows, lines);
    origin_ = 0;
    last_user_row_ = -1;
    lowest_drawn_row_ = -1;
    taken_over_ = true;
    repaint_ = false;
    std::fill(shown_.begin(), shown_.end(), kNotStored);
}

// Runs of changed cells are drawn one after another; the cursor is moved only
// where a run begins. A cell the program has not stored is drawn, as a blank in
// the terminal's own colours, only where the painter drew before.
void TerminalPainter::draw_cells() {
    const std::uint8_t* cells = page();
    std::vector<std::uint16_t> run;
    run.reserve(static_cast<std::size_t>(columns_));
    for (int row = 0; row < kRows; ++row) {
        int run_start = 0;
        run.clear();
        for (int column = 0; column < columns_; ++column) {
            const std::uint16_t now = cell(cells, row, column);
            std::uint16_t& shown = shown_[static_cast<std::size_t>(row * columns_ + column)];
            const bool same =
                (!repaint_ && now == shown) || (now == kNotStored && !repaint_ && !taken_over_ && shown == kNotStored);
            if (same) {
                if (!run.empty()) put_run(row, run_start, run);
                run.clear();
                continue;
            }
            if (run.empty()) run_start = column;
            run.push_back(now);
            shown = now;
        }
        if (!run.empty()) put_run(row, run_start, run);
    }
}

void TerminalPainter::put_run(int row, int column, const std::vector<std::uint16_t>& values) {
    int at = origin_ + row;
    // Once the area is at the window's top, a row below the window's last is not
    // shown (the 25th of a 24-row window); before that the window scrolls.
    if (at >= window_.size.rows && taken_over_) return;
    if (at >= window_.size.rows) at = make_room(at);
    if (at < 0) return;
    if (!pen_.at(at, column)) ++output_.log.cursor_moves;
    const auto& glyphs = cp437_utf8_table();
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count;) {
        const std::uint16_t value = values[i];
        const std::size_t blanks = erases_ ? same_blanks(values, i) : 0;
        pen_.move_to(at, column + static_cast<int>(i));
        pen_.set_colours(value == kNotStored ? kOwnColours : value >> 8);
        if (blanks >= kShortestErase) {
            // Blanks in one colour are erased in it: the cursor stays where it is.
            pen_.erase(static_cast<int>(blanks));
            i += blanks;
            continue;
        }
        pen_.put_glyph(value == kNotStored ? std::string_view(" ") : std::string_view(glyphs[value & 0xFF]),
                       window_.size.columns);
        ++i;
    }
    output_.log.cells_drawn += static_cast<long>(count);
    drawn_ = true;
    lowest_drawn_row_ = std::max(lowest_drawn_row_, at);
}

// A row below the window's last: the window scrolls up by line feeds on its last
// row until the row is in it, the user's lines going up into the scrollback.
// Gives the row's place now.
int TerminalPainter::make_room(int window_row) {
    const int lines = window_row - (window_.size.rows - 1);
    pen_.feed_lines(window_.size.rows, lines);
    origin_ -= lines;
    last_user_row_ -= lines;
    lowest_drawn_row_ -= lines;
    real_start_.row -= lines;
    return window_row - lines;
}

// The hardware cursor: where the program's stands once something is drawn (the
// terminal's own place before that), and shown or hidden as the program has it.
void TerminalPainter::draw_cursor() {
    const bool visible = video_.cursor_visible();
    if (visible && drawn_) {
        const auto page = video_.active_page();
        const int row = std::min<int>(video_.cursor_row(page), kRows - 1);
        const int column = std::min<int>(video_.cursor_column(page), columns_ - 1);
        if (!taken_over_ && row == start_.row && column == start_.column) {
            pen_.move_to(real_start_.row, std::min(real_start_.column, window_.size.columns - 1));
        } else {
            pen_.move_to(std::min(origin_ + row, window_.size.rows - 1), column);
        }
    }
    pen_.show_cursor(visible);
}

void TerminalPainter::stop() {
    pen_.set_colours(kOwnColours);
    pen_.move_to(window_.size.rows - 1, 0);
    pen_.show_cursor_anyway();
    pen_.write("\n");
    output_.line_start = true;
}

bool TerminalPainter::look() {
    last_look_ = std::chrono::steady_clock::now();
    cursor_wanted_ = video_.cursor_visible();
    if (look_changed() && !draw()) return false;
    draw_cursor();
    return true;
}

// What the program stores between two looks reaches the terminal in one write:
// when the cursor shows or hides, before a child program, at the end, and at
// least every kLookEvery while the program works on. (A look at every DOS or BIOS
// call wrote several times per archive, and the terminal's processing of each
// write cost more than the program's own work.)
bool TerminalPainter::look_when_due() {
    const auto now = std::chrono::steady_clock::now();
    const int visible = video_.cursor_visible();
    // After a child the area is drawn whole at the next look. The cursor alone does
    // not bring that look forward: the program is about to draw its next screen,
    // and drawing the last one first would send the whole area twice.
    if (now - last_look_ < kLookEvery && (visible == cursor_wanted_ || repaint_)) return true;
    if (!look()) return false;
    // The cursor shows when a child program is about to run (or at the end): the
    // child's text comes in the terminal's own colours, set in this same write.
    if (visible == 1) pen_.set_colours(kOwnColours);
    output_.emit();
    return true;
}

bool TerminalPainter::show_now() {
    if (!look()) return false;
    output_.emit();
    return true;
}

bool TerminalPainter::hand_over() {
    if (look_changed() && !draw()) return false;
    // The child's own output comes in the terminal's own colours.
    pen_.set_colours(kOwnColours);
    draw_cursor();
    output_.emit();
    return true;
}

void TerminalPainter::take_back() {
    // The child may have left the terminal anywhere, in any colours, and written
    // anything: the area is drawn whole at the next look. What it wrote before the
    // program took over the window counts as the user's text.
    repaint_ = true;
    last_look_ = std::chrono::steady_clock::now();
    pen_.forget_all();
    if (!taken_over_) last_user_row_ = window_.size.rows - 1;
}

bool TerminalPainter::finish() {
    if (look_changed() && !draw()) return false;
    pen_.set_colours(kOwnColours);
    // The terminal's cursor is left where the program's stands, and the shell's
    // prompt starts on a fresh line.
    bool at_line_start = output_.line_start;
    if (drawn_) {
        const auto page = video_.active_page();
        const int row = std::min<int>(video_.cursor_row(page), kRows - 1);
        const int column = std::min<int>(video_.cursor_column(page), columns_ - 1);
        pen_.move_to(std::min(origin_ + row, window_.size.rows - 1), column);
        at_line_start = column == 0;
    }
    if (!at_line_start) pen_.write("\r\n");
    output_.line_start = true;
    pen_.show_cursor_anyway();
    output_.emit();
    return true;
}

}  // namespace zum::hostpc
