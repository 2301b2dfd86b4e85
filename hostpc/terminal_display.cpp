// The least the batch run needs; the terminal display comes next.
#include "terminal_display.h"

#include "host_pc.h"

namespace zum::hostpc {

TerminalDisplay::TerminalDisplay(HostPc& pc) : pc_(pc) {}
TerminalDisplay::~TerminalDisplay() = default;
void TerminalDisplay::refresh() {}
void TerminalDisplay::redraw_all() {}
void TerminalDisplay::before_child() {}
void TerminalDisplay::finish() {}

}  // namespace zum::hostpc
