// The least that lets the batch run go; the full screen output comes next.
#include "screen.h"

#include "runtime.h"

namespace zum {

void screen_record_cursor(Runtime&) {}
void screen_clear(Runtime& rt) { rt.screen.row = 1; rt.screen.column = 1; }
void screen_locate(Runtime&, ScreenArg, ScreenArg) {}
void screen_color(Runtime&, ScreenArg, ScreenArg, ScreenArg) {}
void screen_print_text(Runtime& rt, StrValue text) { str_consume(rt, text); }
void screen_next_zone(Runtime&) {}
void screen_print_number(Runtime&, std::int16_t) {}
void screen_end_line(Runtime&) {}
void screen_write(Runtime&, const std::uint8_t*, std::uint16_t) {}

}  // namespace zum
