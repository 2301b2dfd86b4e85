// Text screen output: the program's picture of the screen and the operations that
// store characters straight into the adapter's text buffer.
#pragma once

#include <cstdint>

#include "runtime/strings.h"
#include "runtime/types.h"

namespace zum {

// Bit 13 of a cursor shape: the cursor is off.
inline constexpr std::uint16_t kCursorOff = 0x2000;

struct ScreenState {
    std::uint8_t mode;
    std::uint8_t start_mode;
    std::uint8_t columns;
    std::uint8_t rows;
    std::uint8_t page;
    std::uint16_t buffer_seg;
    std::uint16_t page_start;
    std::uint16_t page_size;
    std::uint8_t row;     // 1 to 25
    std::uint8_t column;  // 1 to columns; 0 while a wrap is deferred
    std::uint8_t attribute;
    std::uint8_t border;
    std::uint16_t start_shape;
    std::uint16_t shape;  // the shape in force; kCursorOff set: the cursor is off
    bool snow_avoidance;
    // Adapter facts found at start.
    bool ega;
    bool vga;
    bool hercules;
    // The palette handed to the BIOS lies here, in the program's own memory, so
    // that its far address can be given: sixteen registers and the overscan.
    std::uint8_t palette[17];
};

// The BIOS's cursor position word of the logical cursor: the row in the high byte
// and the column in the low byte, both from 0; a deferred wrap stands at the last
// column.
constexpr std::uint16_t screen_cursor_word(const ScreenState& s) {
    const std::uint8_t column = s.column == 0 ? s.columns : s.column;
    return static_cast<std::uint16_t>(((s.row - 1) << 8) | (column - 1));
}

// An argument that may be absent.
struct ScreenArg {
    bool given;
    std::uint16_t value;
};
constexpr ScreenArg screen_arg(std::uint16_t value) { return ScreenArg{true, value}; }
constexpr ScreenArg screen_absent() { return ScreenArg{false, 0}; }

void screen_clear(Runtime& rt);
void screen_locate(Runtime& rt, ScreenArg row, ScreenArg column);
void screen_color(Runtime& rt, ScreenArg foreground, ScreenArg background, ScreenArg border);
void screen_print_text(Runtime& rt, StrValue text);
void screen_next_zone(Runtime& rt);
void screen_print_number(Runtime& rt, std::int16_t number);
// The number text of the run time: a sign position ("-" or a blank) and the
// decimal digits without leading zeros. out holds at least 11 bytes; gives the length.
std::uint8_t screen_number_text(std::uint32_t magnitude, bool negative, std::uint8_t* out);
void screen_end_line(Runtime& rt);
void screen_write(Runtime& rt, const std::uint8_t* bytes, std::uint16_t count);

// The hardware cursor follows the logical one: the BIOS data area word while the
// cursor is off, INT 10h function 02h while it is on.
void screen_record_cursor(Runtime& rt);

}  // namespace zum
