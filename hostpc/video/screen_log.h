// The text buffer written as a plain UTF-8 log, when the display is no terminal,
// the terminal cannot draw (TERM dumb or unset) or its window is smaller than the
// screen: each complete screen under a numbered line of its own, each child
// program's run followed by a line about it, and the host's closing lines.
#pragma once

#include <string>

#include "hostpc/core/pc_memory.h"
#include "hostpc/core/run_events.h"
#include "hostpc/video/terminal_output.h"
#include "hostpc/video/video_bios.h"

namespace zum::hostpc {

// The log's line about a child's run: its number, the command (DOS text, a glyph
// per byte), the host name of each file it names under another DOS name
// (SUMMER~1.ZIP is "Summer Photos 2024.zip") and how it ended.
std::string run_note(const ChildEnd& end);

class ScreenLog {
public:
    ScreenLog(PcMemory& memory, VideoBios& video, TerminalOutput& output, TerminalWindow& window);

    // The log begins because the window is too small for the screens: at start, or
    // when it has shrunk during the run.
    void begin_for_small_window(bool shrank);
    // A screen is complete: it goes out under its number (an empty one is left
    // out). False, and nothing written, when the window has grown to hold the
    // screen: the painter takes over.
    bool write_screen();
    void note_run(const ChildEnd& end) { output_.write_line(run_note(end)); }

    // The screen as plain text: a line per row, trailing blanks dropped, and no
    // empty rows after the last one that holds something.
    std::string screen_text() const;

private:
    PcMemory& memory_;
    VideoBios& video_;
    TerminalOutput& output_;
    TerminalWindow& window_;
};

}  // namespace zum::hostpc
