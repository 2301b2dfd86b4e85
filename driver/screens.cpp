// The progress screen of each archive and the closing credits, drawn through the
// text screen service.
#include "driver/screens.h"

#include "driver/call_sites.h"
#include "driver/literals.h"

namespace zum {

namespace {

// A literal's row, its text made at the call site given.
void print_line(Runtime& rt, std::uint16_t site, Literal literal) {
    at(rt, site);
    screen_print_text(rt, str_of(rt, literal));
    screen_end_line(rt);
}

}  // namespace

void show_progress(Runtime& rt, StrValue archive_name, std::int16_t archive_number) {
    at(rt, kSiteProgress);
    screen_clear(rt);
    at(rt, kSiteProgressLocate);
    screen_locate(rt, screen_arg(1), screen_arg(1));
    at(rt, kSiteProgressBlue);
    screen_color(rt, screen_arg(15), screen_arg(1), screen_absent());
    print_line(rt, kSiteBanner1, kBanner1);
    print_line(rt, kSiteBanner2, kBanner2);
    print_line(rt, kSiteBanner3, kBanner3);
    at(rt, kSiteProgressRed);
    screen_color(rt, screen_arg(15), screen_arg(12), screen_absent());
    screen_print_text(rt, archive_name);
    screen_end_line(rt);
    at(rt, kSiteFileNumber);
    screen_print_text(rt, str_of(rt, kFileNumber));
    screen_next_zone(rt);
    screen_print_number(rt, archive_number);
    screen_end_line(rt);
}

void show_credits(Runtime& rt) {
    at(rt, kSiteCredits);
    screen_clear(rt);
    for (int row = 0; row < kCreditRows; ++row) {
        print_line(rt, site_of_credit_row(row), static_cast<Literal>(kCredits1 + row));
    }
}

}  // namespace zum
