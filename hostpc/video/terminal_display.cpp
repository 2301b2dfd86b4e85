// The text buffer drawn on the host terminal (only the cells that changed and that
// the program stored, colours by SGR), or written as a plain UTF-8 log.
#include "hostpc/video/terminal_display.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "hostpc/core/host_io.h"
#include "hostpc/core/host_pc.h"
#include "hostpc/video/cp437.h"
#include "machine/bytes.h"

namespace zum::hostpc {

namespace {

constexpr int kRows = kAreaRows;
// The SGR state of the terminal's own colours, as a line feed leaves new lines.
constexpr int kOwnColours = 0x100;
// The report's line end, one row below the cursor, stays above row 25, so that
// the run time never scrolls the user's lines within its window of rows 1 to 24.
constexpr int kLastStartRow = kRows - 3;

// The PC's colour numbers in the order of the terminal's: blue is the PC's 1 and
// the terminal's 4, red the other way round.
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgr_of(int attribute) {
    if (attribute == kOwnColours) return "\x1b[0m";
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

// Made once: the SGR of every attribute and the UTF-8 of every glyph.
const std::array<std::string, 256>& sgr_table() {
    static const auto table = [] {
        std::array<std::string, 256> t;
        for (int a = 0; a < 256; ++a) t[static_cast<std::size_t>(a)] = sgr_of(a);
        return t;
    }();
    return table;
}

const std::array<std::string, 256>& glyph_table() {
    static const auto table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = cp437_utf8(static_cast<std::uint8_t>(b));
        return t;
    }();
    return table;
}

bool blank(std::uint8_t character) { return character == 0x20 || character == 0x00; }

// Blanks this many or more in one colour go out as an erase of that many cells
// (shorter, the cursor moves after them would cost more than the spaces).
constexpr std::size_t kShortestErase = 8;

// The attribute a cell's blank shows, kOwnColours for a cell not stored (a blank in
// the terminal's own colours), or -1 for a cell that is no blank.
int blank_attribute(std::uint16_t value) {
    if (value == TerminalDisplay::kNotStored) return kOwnColours;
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
    // A cursor at the start of a line below another has just passed a line end:
    // the program starts at the end of the line above, so that the run time's line
    // end before its report lands on the cursor's own line.
    if (column == 0 && row > 0) {
        --row;
        column = columns - 1;
    }
    p.origin_row = std::max(0, row - kLastStartRow);
    p.cursor_row = row - p.origin_row;
    p.cursor_column = std::min(column, columns - 1);
    return p;
}

TerminalDisplay::TerminalDisplay(HostPc& pc) : pc_(pc) {}

TerminalDisplay::~TerminalDisplay() = default;

std::uint8_t* TerminalDisplay::page() const { return pc_.linear_memory(pc_.video().page_address()); }

std::uint16_t TerminalDisplay::cell(const std::uint8_t* cells, int row, int column) const {
    return read_le16(cells + static_cast<std::size_t>((row * columns_ + column) * 2));
}

bool TerminalDisplay::fits() const { return window_.rows >= kAreaRowsShown && window_.columns >= columns_; }

void TerminalDisplay::power_on() {
    const auto& s = pc_.settings();
    columns_ = pc_.video().columns();
    if (s.display_fd < 0) return;
    if (!s.display_is_terminal) {
        mode_ = Mode::log;
        return;
    }
    if (const auto w = window_size(s.display_fd)) {
        window_ = *w;
        window_from_terminal_ = true;
    } else if (s.terminal_rows > 0 && s.terminal_columns > 0) {
        window_ = WindowSize{s.terminal_rows, s.terminal_columns};
    }
    if (!fits()) {
        // A window too small for the screens: the log, and a line that says why.
        mode_ = Mode::log;
        write_line(small_window_note());
        return;
    }
    mode_ = Mode::draw;
    erases_ = s.terminal_erases_in_colour;

    // Where the area lies, and where the program's cursor starts in it.
    AreaPlacement p;
    if (s.terminal_cursor_row >= 0 || window_from_terminal_ || s.terminal_rows > 0) {
        std::optional<CursorPosition> cursor;
        if (s.terminal_cursor_row >= 0) cursor = CursorPosition{s.terminal_cursor_row, s.terminal_cursor_column};
        p = place_area(window_.rows, cursor, columns_);
        real_start_ = cursor ? *cursor : CursorPosition{window_.rows - 1, 0};
        pc_.video().place_cursor(pc_.video().active_page(), static_cast<std::uint8_t>(p.cursor_row),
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
    line_start_ = real_start_.column == 0;

    std::uint8_t* cells = page();
    for (std::size_t at = 0; at < page_bytes(); at += 2) write_le16(cells + at, kNotStored);
    last_page_.assign(cells, cells + page_bytes());
    shown_.assign(page_bytes() / 2, kNotStored);
}

// The window's size, read again; a window that no longer holds the screen turns
// the drawing into the log. Gives false then.
bool TerminalDisplay::window_changed() {
    if (!window_from_terminal_) return false;
    const auto w = window_size(pc_.settings().display_fd);
    if (!w || (w->rows == window_.rows && w->columns == window_.columns)) return false;
    window_ = *w;
    return true;
}

bool TerminalDisplay::look_changed() const {
    return repaint_ || pc_.video().columns() != columns_ || std::memcmp(page(), last_page_.data(), page_bytes()) != 0;
}

void TerminalDisplay::draw() {
    if (window_changed()) {
        if (!fits()) {
            start_log();
            return;
        }
        // The terminal may have moved its lines about; the area is drawn again.
        if (taken_over_) repaint_ = true;
    }
    if (pc_.video().columns() != columns_) {
        columns_ = pc_.video().columns();
        if (!fits()) {
            start_log();
            return;
        }
        shown_.assign(page_bytes() / 2, kNotStored);
        repaint_ = true;
    }
    if (!taken_over_ && stores_over_user_rows()) take_over();
    draw_cells();
    const std::uint8_t* cells = page();
    last_page_.assign(cells, cells + page_bytes());
    repaint_ = false;
}

// Whether the program has stored a cell on a row that shows the user's text.
bool TerminalDisplay::stores_over_user_rows() const {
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
void TerminalDisplay::take_over() {
    const int lines = std::min(std::max(last_user_row_, lowest_drawn_row_) + 1, window_.rows);
    set_attribute(kOwnColours);
    if (lines > 0) {
        move_to(window_.rows - 1, 0);
        out_.append(static_cast<std::size_t>(lines), '\n');
        log_.lines_pushed += lines;
    }
    origin_ = 0;
    last_user_row_ = -1;
    lowest_drawn_row_ = -1;
    taken_over_ = true;
    repaint_ = false;
    std::fill(shown_.begin(), shown_.end(), kNotStored);
}

// Runs of changed cells are drawn one after another; the cursor is moved only
// where a run begins. A cell the program has not stored is drawn, as a blank in
// the terminal's own colours, only where the display drew before.
void TerminalDisplay::draw_cells() {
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

void TerminalDisplay::put_run(int row, int column, const std::vector<std::uint16_t>& values) {
    int at = origin_ + row;
    // Once the area is at the window's top, a row below the window's last is not
    // shown (the 25th of a 24-row window); before that the window scrolls.
    if (at >= window_.rows && taken_over_) return;
    if (at >= window_.rows) at = make_room(at);
    if (at < 0) return;
    if (at != cursor_row_ || column != cursor_column_) ++log_.cursor_moves;
    const auto& glyphs = glyph_table();
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count;) {
        const std::uint16_t value = values[i];
        const std::size_t blanks = erases_ ? same_blanks(values, i) : 0;
        move_to(at, column + static_cast<int>(i));
        set_attribute(value == kNotStored ? kOwnColours : value >> 8);
        if (blanks >= kShortestErase) {
            // Blanks in one colour are erased in it: the cursor stays where it is.
            out_ += "\x1b[";
            append_decimal(out_, static_cast<int>(blanks));
            out_ += 'X';
            i += blanks;
            continue;
        }
        out_ += value == kNotStored ? std::string_view(" ") : std::string_view(glyphs[value & 0xFF]);
        ++i;
        // At the window's last column the terminal holds the cursor back.
        if (++cursor_column_ >= window_.columns) cursor_row_ = cursor_column_ = -1;
    }
    log_.cells_drawn += static_cast<long>(count);
    drawn_ = true;
    lowest_drawn_row_ = std::max(lowest_drawn_row_, at);
}

// A row below the window's last: the window scrolls up by line feeds on its last
// row until the row is in it, the user's lines going up into the scrollback.
// Gives the row's place now.
int TerminalDisplay::make_room(int window_row) {
    const int lines = window_row - (window_.rows - 1);
    set_attribute(kOwnColours);
    move_to(window_.rows - 1, 0);
    out_.append(static_cast<std::size_t>(lines), '\n');
    log_.lines_pushed += lines;
    origin_ -= lines;
    last_user_row_ -= lines;
    lowest_drawn_row_ -= lines;
    real_start_.row -= lines;
    return window_row - lines;
}

void TerminalDisplay::move_to(int row, int column) {
    if (row == cursor_row_ && column == cursor_column_) return;
    out_ += "\x1b[";
    append_decimal(out_, row + 1);
    out_ += ';';
    append_decimal(out_, column + 1);
    out_ += 'H';
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalDisplay::set_attribute(int attribute) {
    if (attribute == attribute_) return;
    out_ += sgr_table()[static_cast<std::size_t>(attribute & 0xFF)];
    if (attribute == kOwnColours) out_.replace(out_.size() - sgr_table()[0].size(), sgr_table()[0].size(), "\x1b[0m");
    attribute_ = attribute;
    ++log_.attribute_changes;
}

// The hardware cursor: where the program's stands once something is drawn (the
// terminal's own place before that), and shown or hidden as the program has it.
void TerminalDisplay::draw_cursor() {
    auto& video = pc_.video();
    const bool visible = video.cursor_visible();
    if (visible && drawn_) {
        const auto page = video.active_page();
        const int row = std::min<int>(video.cursor_row(page), kRows - 1);
        const int column = std::min<int>(video.cursor_column(page), columns_ - 1);
        if (!taken_over_ && row == start_.row && column == start_.column) {
            move_to(real_start_.row, std::min(real_start_.column, window_.columns - 1));
        } else {
            move_to(std::min(origin_ + row, window_.rows - 1), column);
        }
    }
    if (cursor_shown_ != static_cast<int>(visible)) {
        out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
        cursor_shown_ = visible;
    }
}

void TerminalDisplay::emit() {
    if (out_.empty()) return;
    log_.bytes_written += static_cast<long>(out_.size());
    ++log_.writes;
    write_fully(pc_.settings().display_fd, out_.data(), out_.size());
    out_.clear();
}

// From the log to drawing, when the window has grown to hold the screen: the log
// is the user's text now, and goes up into the scrollback with the first cell.
void TerminalDisplay::start_drawing() {
    mode_ = Mode::draw;
    origin_ = 0;
    last_user_row_ = window_.rows - 1;
    lowest_drawn_row_ = -1;
    taken_over_ = false;
    repaint_ = false;
    drawn_ = false;
    real_start_ = CursorPosition{window_.rows - 1, 0};
    start_ = CursorPosition{-1, -1};
    attribute_ = -1;
    cursor_row_ = cursor_column_ = -1;
    cursor_shown_ = -1;
    last_page_.assign(page_bytes(), 0xFF);
    shown_.assign(page_bytes() / 2, kNotStored);
}

// From drawing to the log, when the window has become too small for the screen:
// the log starts on a fresh line below what the window shows, with a line that
// says why.
void TerminalDisplay::start_log() {
    set_attribute(kOwnColours);
    move_to(window_.rows - 1, 0);
    out_ += "\x1b[?25h\n";
    cursor_shown_ = 1;
    mode_ = Mode::log;
    line_start_ = true;
    out_ += small_window_note() + " from now on\n";
    emit();
}

std::string TerminalDisplay::small_window_note() const {
    return "zum: the window is smaller than " + std::to_string(columns_) + "x" + std::to_string(kAreaRowsShown) +
           "; the screens follow as text";
}

// What the program stores between two looks reaches the terminal in one write:
// when the cursor shows or hides, before a child program, at the end, and at
// least every kLookEvery while the program works on. (A look at every DOS or BIOS
// call wrote several times per archive, and the terminal's processing of each
// write cost more than the program's own work.)
void TerminalDisplay::refresh() {
    if (mode_ != Mode::draw) return;
    const auto now = std::chrono::steady_clock::now();
    const int visible = pc_.video().cursor_visible();
    // After a child the area is drawn whole at the next look. The cursor alone does
    // not bring that look forward: the program is about to draw its next screen,
    // and drawing the last one first would send the whole area twice.
    if (now - last_look_ < kLookEvery && (visible == cursor_wanted_ || repaint_)) return;
    look();
    if (mode_ != Mode::draw) return;
    // The cursor shows when a child program is about to run (or at the end): the
    // child's text comes in the terminal's own colours, set in this same write.
    if (visible == 1) set_attribute(kOwnColours);
    emit();
}

void TerminalDisplay::show_now() {
    look();
    if (mode_ == Mode::draw) emit();
}

void TerminalDisplay::look() {
    if (mode_ != Mode::draw) return;
    last_look_ = std::chrono::steady_clock::now();
    cursor_wanted_ = pc_.video().cursor_visible();
    if (look_changed()) draw();
    if (mode_ == Mode::draw) draw_cursor();
}

std::string TerminalDisplay::screen_text() const {
    const int columns = pc_.video().columns();
    const std::uint32_t base = pc_.video().page_address();
    const auto& glyphs = glyph_table();
    // Written in place: at most four bytes a glyph and a line end a row.
    std::string text(static_cast<std::size_t>(kRows * (4 * columns + 1)), '\0');
    std::size_t length = 0;
    std::size_t end_of_last_line = 0;  // rows left empty at the bottom are left out
    for (int row = 0; row < kRows; ++row) {
        const std::uint32_t at = base + static_cast<std::uint32_t>(row * columns * 2);
        int end = columns;
        while (end > 0 && blank(pc_.read8(at + static_cast<std::uint32_t>((end - 1) * 2)))) --end;
        for (int column = 0; column < end; ++column) {
            const std::string& glyph = glyphs[pc_.read8(at + static_cast<std::uint32_t>(column * 2))];
            glyph.copy(text.data() + length, glyph.size());
            length += glyph.size();
        }
        text[length++] = '\n';
        if (end > 0) end_of_last_line = length;
    }
    text.resize(end_of_last_line);
    return text;
}

void TerminalDisplay::add_line(const std::string& line) {
    if (!line_start_) out_ += '\n';
    out_ += line;
    out_ += '\n';
    line_start_ = true;
}

void TerminalDisplay::write_line(const std::string& line) {
    add_line(line);
    emit();
}

// A complete screen in the log, under its number; an empty one is left out.
void TerminalDisplay::write_screen() {
    if (window_from_terminal_ && window_changed() && fits()) {
        start_drawing();
        return;
    }
    std::string text = screen_text();
    // Rows left empty above the first that holds something (a report made before
    // any screen starts with a line end) say nothing in a log.
    text.erase(0, text.find_first_not_of('\n'));
    if (text.empty()) return;
    ++log_.screens_written;
    // The screen's number and its text go out in one write.
    add_line("---- screen " + std::to_string(log_.screens_written) + " ----");
    out_ += text;
    emit();
}

void TerminalDisplay::before_child() {
    if (mode_ == Mode::log) write_screen();
    if (mode_ != Mode::draw) return;
    if (look_changed()) draw();
    if (mode_ != Mode::draw) {
        write_screen();
        return;
    }
    // The child's own output comes in the terminal's own colours.
    set_attribute(kOwnColours);
    draw_cursor();
    emit();
}

void TerminalDisplay::after_child(const std::string& note) {
    line_start_ = true;
    if (mode_ == Mode::log) {
        if (!note.empty()) write_line(note);
        return;
    }
    if (mode_ != Mode::draw) return;
    // The child may have left the terminal anywhere, in any colours, and written
    // anything: the area is drawn whole at the next look. What it wrote before the
    // program took over the window counts as the user's text.
    repaint_ = true;
    last_look_ = std::chrono::steady_clock::now();
    attribute_ = -1;
    cursor_row_ = cursor_column_ = -1;
    cursor_shown_ = -1;
    if (!taken_over_) last_user_row_ = window_.rows - 1;
}

void TerminalDisplay::finish() {
    if (mode_ == Mode::log) write_screen();
    if (mode_ != Mode::draw) return;
    if (look_changed()) draw();
    if (mode_ != Mode::draw) {
        write_screen();
        return;
    }
    set_attribute(kOwnColours);
    // The terminal's cursor is left where the program's stands, and the shell's
    // prompt starts on a fresh line.
    bool at_line_start = line_start_;
    if (drawn_) {
        cursor_shown_ = -1;
        const int visible = pc_.video().cursor_visible();
        (void)visible;
        auto& video = pc_.video();
        const auto page = video.active_page();
        const int row = std::min<int>(video.cursor_row(page), kRows - 1);
        const int column = std::min<int>(video.cursor_column(page), columns_ - 1);
        move_to(std::min(origin_ + row, window_.rows - 1), column);
        at_line_start = column == 0;
    }
    if (!at_line_start) out_ += "\r\n";
    line_start_ = true;
    out_ += "\x1b[?25h";
    cursor_shown_ = 1;
    emit();
}

void TerminalDisplay::before_text() { show_now(); }

void TerminalDisplay::text_written(const std::string& bytes) {
    if (bytes.empty()) return;
    line_start_ = bytes.back() == '\n';
    cursor_row_ = cursor_column_ = -1;
}

void TerminalDisplay::add_to_log(const std::string& line) {
    if (mode_ == Mode::log) write_line(line);
}

}  // namespace zum::hostpc
