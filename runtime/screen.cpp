// Text screen output. Cells go straight into the adapter's text buffer; the BIOS
// is called only for the cursor, its shape and the border, never per character.
// Wrapping and scrolling keep to rows 1 to 24: row 25 is written but never moved.
#include "runtime/screen.h"

#include "runtime/byte_copies.h"
#include "runtime/runtime.h"

namespace zum {

namespace {

constexpr std::uint8_t kWindowBottom = 24;
constexpr std::uint8_t kLastRow = 25;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kZoneWidth = 14;
constexpr std::uint16_t kCgaStatus = 0x3DA;
constexpr std::uint16_t kCgaMode = 0x3D8;
constexpr std::uint8_t kVideoEnable = 0x08;
constexpr std::uint16_t kBdaModeCopy = 0x65;
constexpr std::uint16_t kBdaCursorWords = 0x50;

bool cursor_visible(const ScreenState& s) { return (s.shape & kCursorOff) == 0; }

std::uint16_t cell_offset(const ScreenState& s, std::uint8_t row, std::uint8_t column) {
    return static_cast<std::uint16_t>(s.page_start + ((row - 1) * s.columns + (column - 1)) * 2);
}

std::uint8_t* buffer_at(Runtime& rt, std::uint16_t offset) {
    return rt.pc->memory(FarPtr{rt.screen.buffer_seg, offset});
}

// A CGA shows snow when the buffer is touched while it draws: store only at the
// start of a horizontal retrace.
void wait_for_retrace(Runtime& rt) {
    while ((rt.pc->in(kCgaStatus)&1) != 0) {}
    while ((rt.pc->in(kCgaStatus)&1) == 0) {}
}

// Stores `count` cells of one row from `column` on in the attribute in force: the
// characters of `bytes`, or blanks where it is null. The row's cells lie one
// after the other in the buffer's segment, so the machine is asked for the first
// one alone.
void store_cells(Runtime& rt, std::uint8_t row, std::uint8_t column, const std::uint8_t* bytes, std::uint16_t count) {
    std::uint8_t* cell = buffer_at(rt, cell_offset(rt.screen, row, column));
    const std::uint8_t attribute = rt.screen.attribute;
    for (std::uint16_t i = 0; i < count; ++i, cell += 2) {
        if (rt.screen.snow_avoidance) wait_for_retrace(rt);
        cell[0] = bytes != nullptr ? bytes[i] : kBlank;
        cell[1] = attribute;
    }
}

// With snow avoidance on, a scroll moves whole rows with the display switched off
// instead of waiting for a retrace per cell.
void video_signal(Runtime& rt, bool on) {
    const std::uint8_t copy = rt.pc->memory(FarPtr{0x40, kBdaModeCopy})[0];
    rt.pc->out(kCgaMode, static_cast<std::uint8_t>(on ? copy | kVideoEnable : copy & ~kVideoEnable));
}

void scroll_window(Runtime& rt) {
    ScreenState& s = rt.screen;
    if (s.snow_avoidance) video_signal(rt, false);
    const std::uint16_t row_bytes = static_cast<std::uint16_t>(s.columns * 2);
    std::uint8_t* top = buffer_at(rt, s.page_start);
    move_bytes(top, top + row_bytes, std::uint32_t{row_bytes} * (kWindowBottom - 1));
    std::uint8_t* bottom = top + row_bytes * (kWindowBottom - 1);
    for (std::uint16_t i = 0; i < row_bytes; i += 2) {
        bottom[i] = kBlank;
        bottom[i + 1] = s.attribute;
    }
    if (s.snow_avoidance) video_signal(rt, true);
    s.row = kWindowBottom;
    s.column = 1;
}

// Only the BIOS is told: the shape in force stays as it is.
void tell_bios_shape(Runtime& rt, std::uint16_t shape) {
    Regs r{};
    r.ax = 0x0100;
    r.cx = shape;
    rt.pc->int86(0x10, r);
}

// A visible cursor would flicker along the cells being stored.
void output_begins(Runtime& rt) {
    if (cursor_visible(rt.screen)) tell_bios_shape(rt, kCursorOff);
}

void output_ends(Runtime& rt) {
    screen_record_cursor(rt);
    if (cursor_visible(rt.screen)) tell_bios_shape(rt, rt.screen.shape);
}

void fail_unless(Runtime& rt, bool valid) {
    if (!valid) raise_error(rt, kErrorArgument);
}

// An item that fits on a line never breaks at the right edge.
void print_item(Runtime& rt, const std::uint8_t* bytes, std::uint16_t length) {
    if (length == 0) return;
    const std::uint32_t last_column = std::uint32_t{rt.screen.column} + length - 1;
    if (last_column > rt.screen.columns && length <= rt.screen.columns) screen_end_line(rt);
    screen_write(rt, bytes, length);
}

}  // namespace

// While the cursor is off only the BIOS's word for the page is kept; the BIOS is
// asked to move a cursor that shows. A deferred wrap records the last column.
void screen_record_cursor(Runtime& rt) {
    const ScreenState& s = rt.screen;
    const std::uint16_t position = screen_cursor_word(s);
    if (!cursor_visible(s)) {
        write_le16(rt.pc->memory(FarPtr{0x40, static_cast<std::uint16_t>(kBdaCursorWords + 2 * s.page)}), position);
        return;
    }
    Regs r{};
    r.ax = 0x0200;
    r.bx = static_cast<std::uint16_t>(s.page << 8);
    r.dx = position;
    rt.pc->int86(0x10, r);
}

void screen_write(Runtime& rt, const std::uint8_t* bytes, std::uint16_t count) {
    if (count == 0) return;
    ScreenState& s = rt.screen;
    output_begins(rt);
    std::uint16_t i = 0;
    while (i < count) {
        if (s.column == 0) scroll_window(rt);
        // The bytes that still fit on the row go in at once.
        const std::uint16_t room = static_cast<std::uint16_t>(s.columns - s.column + 1);
        const std::uint16_t run = count - i < room ? static_cast<std::uint16_t>(count - i) : room;
        store_cells(rt, s.row, s.column, bytes + i, run);
        i = static_cast<std::uint16_t>(i + run);
        s.column = static_cast<std::uint8_t>(s.column + run);
        if (s.column <= s.columns) continue;
        s.column = 1;
        if (++s.row < kLastRow) continue;
        // Past the window's last row: the scroll waits for the next byte.
        s.row = kWindowBottom;
        s.column = 0;
    }
    output_ends(rt);
}

void screen_end_line(Runtime& rt) {
    ScreenState& s = rt.screen;
    if (s.column == 0) scroll_window(rt);
    s.column = 1;
    if (++s.row >= kLastRow) scroll_window(rt);
    screen_record_cursor(rt);
}

void screen_clear(Runtime& rt) {
    ScreenState& s = rt.screen;
    s.row = 1;
    s.column = 1;
    output_begins(rt);
    // Rows 1 to 24, then row 25: the whole page in the attribute in force.
    for (std::uint8_t row = 1; row <= kLastRow; ++row) store_cells(rt, row, 1, nullptr, s.columns);
    output_ends(rt);
}

void screen_locate(Runtime& rt, ScreenArg row, ScreenArg column) {
    ScreenState& s = rt.screen;
    fail_unless(rt, !row.given || (row.value >= 1 && row.value <= kLastRow));
    fail_unless(rt, !column.given || (column.value >= 1 && column.value <= s.columns));
    if (row.given) s.row = static_cast<std::uint8_t>(row.value);
    if (column.given) s.column = static_cast<std::uint8_t>(column.value);
    screen_record_cursor(rt);
}

// Each argument takes effect before the next is examined, so a bad one leaves the
// good ones before it in force.
void screen_color(Runtime& rt, ScreenArg foreground, ScreenArg background, ScreenArg border) {
    ScreenState& s = rt.screen;
    if (foreground.given) {
        fail_unless(rt, foreground.value <= 31);
        const std::uint8_t blink = foreground.value >= 16 ? 0x80 : 0x00;
        s.attribute = static_cast<std::uint8_t>((s.attribute & 0x70) | blink | (foreground.value & 0x0F));
    }
    if (background.given) {
        fail_unless(rt, background.value <= 15);
        s.attribute = static_cast<std::uint8_t>((s.attribute & 0x8F) | ((background.value & 0x07) << 4));
    }
    if (border.given) {
        fail_unless(rt, border.value <= 15);
        s.border = static_cast<std::uint8_t>(border.value);
        Regs r{};
        r.ax = 0x0B00;
        r.bx = s.border;
        rt.pc->int86(0x10, r);
    }
}

void screen_print_text(Runtime& rt, StrValue text) {
    print_item(rt, str_bytes(rt, text), text.length);
    str_consume(rt, text);
}

std::uint8_t screen_number_text(std::uint32_t magnitude, bool negative, std::uint8_t* out) {
    std::uint8_t digits[10];
    std::uint8_t n = 0;
    do {
        digits[n++] = static_cast<std::uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    out[0] = negative ? '-' : ' ';
    for (std::uint8_t i = 0; i < n; ++i) out[1 + i] = digits[n - 1 - i];
    return static_cast<std::uint8_t>(n + 1);
}

void screen_print_number(Runtime& rt, std::int16_t number) {
    std::uint8_t text[12];
    const bool negative = number < 0;
    const auto magnitude = static_cast<std::uint32_t>(negative ? -std::int32_t{number} : number);
    std::uint8_t length = screen_number_text(magnitude, negative, text);
    text[length++] = kBlank;
    print_item(rt, text, length);
}

// Zones start at columns 1, 15, 29 and so on; a zone that would reach the right
// edge is not entered: the line ends instead.
void screen_next_zone(Runtime& rt) {
    ScreenState& s = rt.screen;
    if (s.column == 0) scroll_window(rt);
    const std::uint8_t c = static_cast<std::uint8_t>(s.column - 1);
    const std::uint8_t n = static_cast<std::uint8_t>(kZoneWidth - c % kZoneWidth);
    if (c + n + kZoneWidth >= s.columns) {
        screen_end_line(rt);
        return;
    }
    constexpr std::uint8_t blanks[kZoneWidth] = {kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank,
                                                 kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank};
    screen_write(rt, blanks, n);
}

}  // namespace zum
