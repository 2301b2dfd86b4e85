// Taking over the display at start, handing it to a child program and back, and
// giving it back at the end.
#pragma once

#include "types.h"

namespace zum {

// Reads "CGASNOWCHK", "HERC" and "VGA" and identifies the adapter; at start-up,
// before screen_start.
void screen_identify_adapter(Runtime& rt);
void screen_start(Runtime& rt);
void screen_suspend(Runtime& rt);
void screen_resume(Runtime& rt);
void screen_finish(Runtime& rt);

}  // namespace zum
