// The least that lets the batch run go; the display hand-over comes next.
#include "display.h"

#include "runtime.h"

namespace zum {

void screen_identify_adapter(Runtime&) {}
void screen_start(Runtime& rt) { rt.screen.attribute = 0x07; rt.screen.row = 1; rt.screen.column = 1; }
void screen_suspend(Runtime&) {}
void screen_resume(Runtime&) {}
void screen_finish(Runtime&) {}

}  // namespace zum
