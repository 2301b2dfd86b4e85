// The text buffer drawn on the host terminal (only the cells that changed, colours
// by SGR), or written as plain UTF-8 text when the output is no terminal.
#include "hostpc/video/terminal_display.h"

#include <unistd.h>

#include <cerrno>

#include "hostpc/core/host_io.h"
#include "hostpc/core/host_pc.h"
#include "hostpc/video/cp437.h"

namespace zum::hostpc {

namespace {

constexpr int kRows = 25;
constexpr std::uint8_t kBlankAttribute = 0x07;

// The PC's colour numbers in the order of the terminal's: blue is the PC's 1 and
// the terminal's 4, red the other way round.
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgr_of(std::uint8_t attribute) {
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

bool blank(std::uint8_t character) { return character == 0x20 || character == 0x00; }

}  // namespace

TerminalDisplay::TerminalDisplay(HostPc& pc) : pc_(pc) {
    // The BIOS starts with blanks in light grey on black.
    shadow_.assign(static_cast<std::size_t>(kRows * columns_), Cell{0x20, kBlankAttribute});
}

TerminalDisplay::~TerminalDisplay() = default;

bool TerminalDisplay::drawing() const { return pc_.settings().display_is_terminal; }

TerminalDisplay::Cell TerminalDisplay::buffer_cell(int row, int column) const {
    auto& video = pc_.video();
    const std::uint32_t at = video.page_address() + static_cast<std::uint32_t>((row * video.columns() + column) * 2);
    return Cell{pc_.read8(at), pc_.read8(at + 1)};
}

void TerminalDisplay::move_to(int row, int column) {
    if (row == cursor_row_ && column == cursor_column_) return;
    out_ += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalDisplay::set_attribute(std::uint8_t attribute) {
    if (attribute_known_ && attribute == attribute_) return;
    out_ += sgr_of(attribute);
    attribute_ = attribute;
    attribute_known_ = true;
    ++log_.attribute_changes;
}

// The terminal keeps what it showed until the program first stores a cell that
// differs from the BIOS's blank page; from then on it shows the whole page, so
// that a cleared screen is blank on the terminal too.
bool TerminalDisplay::taking_over() {
    if (taken_over_) return false;
    const int columns = pc_.video().columns();
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (!(buffer_cell(row, column) == Cell{0x20, kBlankAttribute})) {
                taken_over_ = true;
                return true;
            }
        }
    }
    return false;
}

// Runs of changed cells are drawn one after another; the cursor is moved only
// where a run begins.
void TerminalDisplay::draw_changes(bool everything) {
    if (taking_over()) everything = true;
    if (!taken_over_) return;
    const int columns = pc_.video().columns();
    if (columns != columns_) {
        columns_ = columns;
        shadow_.assign(static_cast<std::size_t>(kRows * columns_), Cell{0x20, kBlankAttribute});
        everything = true;
    }
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const Cell now = buffer_cell(row, column);
            Cell& shown = shadow_[static_cast<std::size_t>(row * columns_ + column)];
            if (!everything && now == shown) continue;
            if (row != cursor_row_ || column != cursor_column_) ++log_.cursor_moves;
            move_to(row, column);
            set_attribute(now.attribute);
            out_ += cp437_utf8(now.character);
            ++log_.cells_drawn;
            shown = now;
            // At the window's last column the terminal holds the cursor back.
            ++cursor_column_;
            if (cursor_column_ >= columns_) cursor_row_ = cursor_column_ = -1;
        }
    }
}

void TerminalDisplay::draw_cursor() {
    auto& video = pc_.video();
    const bool visible = video.cursor_visible();
    if (visible && taken_over_) {
        const int page = video.active_page();
        const int row = video.cursor_row(static_cast<std::uint8_t>(page));
        const int column = video.cursor_column(static_cast<std::uint8_t>(page));
        move_to(row < kRows ? row : kRows - 1, column < columns_ ? column : columns_ - 1);
    }
    if (cursor_shown_ != static_cast<int>(visible)) {
        out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
        cursor_shown_ = visible;
    }
}

void TerminalDisplay::emit() {
    log_.bytes_written += static_cast<long>(out_.size());
    write_fully(pc_.settings().display_fd, out_.data(), out_.size());
    out_.clear();
}

void TerminalDisplay::refresh() {
    if (!drawing()) return;
    draw_changes(false);
    draw_cursor();
    emit();
}

void TerminalDisplay::redraw_all() {
    if (!drawing()) return;
    // The child may have left the terminal anywhere, in any colour.
    attribute_known_ = false;
    cursor_row_ = cursor_column_ = -1;
    cursor_shown_ = -1;
    draw_changes(true);
    draw_cursor();
    emit();
}

std::string TerminalDisplay::screen_text() const {
    const int columns = pc_.video().columns();
    std::vector<std::string> lines;
    for (int row = 0; row < kRows; ++row) {
        int end = columns;
        while (end > 0 && blank(buffer_cell(row, end - 1).character)) --end;
        std::string line;
        for (int column = 0; column < end; ++column) line += cp437_utf8(buffer_cell(row, column).character);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string text;
    for (const auto& line : lines) text += line + '\n';
    return text;
}

// The child's own output goes to the terminal from the cursor the program left,
// in the terminal's own colours.
// A complete screen: in the plain-text log, or drawn with the terminal's own
// colours put back behind it. Gives false when the log took it.
bool TerminalDisplay::complete_screen() {
    if (!drawing()) {
        if (pc_.settings().display_fd < 0) return false;
        out_ = screen_text();
        ++log_.screens_written;
        emit();
        return false;
    }
    draw_changes(false);
    out_ += "\x1b[0m";
    attribute_known_ = false;
    return true;
}

void TerminalDisplay::before_child() {
    if (!complete_screen()) return;
    draw_cursor();
    emit();
}

void TerminalDisplay::finish() {
    if (!complete_screen()) return;
    // The terminal's cursor is left where the program's stands, and shown.
    if (taken_over_) {
        auto& video = pc_.video();
        const int page = video.active_page();
        const int row = video.cursor_row(static_cast<std::uint8_t>(page));
        const int column = video.cursor_column(static_cast<std::uint8_t>(page));
        move_to(row < kRows ? row : kRows - 1, column < columns_ ? column : columns_ - 1);
    }
    out_ += "\x1b[?25h";
    cursor_shown_ = 1;
    emit();
}

}  // namespace zum::hostpc
