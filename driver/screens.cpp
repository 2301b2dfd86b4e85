// The progress screen of each archive and the closing credits, drawn through the
// text screen service.
#include "screens.h"

#include "literals.h"

namespace zum {

namespace {

void print_line(Runtime& rt, Literal literal) {
    screen_print_text(rt, str_of(rt, literal));
    screen_end_line(rt);
}

}  // namespace

void show_progress(Runtime& rt, StrValue archive_name, std::int16_t archive_number) {
    screen_clear(rt);
    screen_locate(rt, screen_arg(1), screen_arg(1));
    screen_color(rt, screen_arg(15), screen_arg(1), screen_absent());
    print_line(rt, kBanner1);
    print_line(rt, kBanner2);
    print_line(rt, kBanner3);
    screen_color(rt, screen_arg(15), screen_arg(12), screen_absent());
    screen_print_text(rt, archive_name);
    screen_end_line(rt);
    screen_print_text(rt, str_of(rt, kFileNumber));
    screen_next_zone(rt);
    screen_print_number(rt, archive_number);
    screen_end_line(rt);
}

void show_credits(Runtime& rt) {
    screen_clear(rt);
    for (int row = 0; row < 17; ++row) print_line(rt, static_cast<Literal>(kCredits1 + row));
}

}  // namespace zum
