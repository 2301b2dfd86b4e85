// Taking over the display at start, handing it to a child program and back, and
// giving it back at the end.
#pragma once

#include "runtime/types.h"

namespace zum {

// Reads "CGASNOWCHK", "HERC" and "VGA" and identifies the adapter; at start-up,
// before display_start.
void display_identify_adapter(Runtime& rt);
// Takes over the display: mode, page and cursor read, the cursor hidden, the
// palette loaded; nothing is cleared.
void display_start(Runtime& rt);
// Before a child program: the cursor shown where the program's output stopped.
void display_suspend(Runtime& rt);
// After a child program: the program's own cursor, hidden again.
void display_resume(Runtime& rt);
// At the end: palette, cursor, start cursor shape and start video mode back.
void display_finish(Runtime& rt);

}  // namespace zum
