// The text buffer shown on the host terminal.
#pragma once

namespace zum::hostpc {

class HostPc;

class TerminalDisplay {
public:
    explicit TerminalDisplay(HostPc& pc);
    ~TerminalDisplay();

    // The program called DOS or the BIOS: show what changed.
    void refresh();
    // A child program has had the terminal: show everything again.
    void redraw_all();
    // A screen is complete and a child program takes over the display.
    void before_child();
    // The program has ended: the last screen stays.
    void finish();

private:
    HostPc& pc_;
};

}  // namespace zum::hostpc
