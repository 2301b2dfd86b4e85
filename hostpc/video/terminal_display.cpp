// The display: the choice between drawing and the log, and each step of the run
// handed to the one in use.
#include "hostpc/video/terminal_display.h"

#include <unistd.h>

namespace zum::hostpc {

// The painter and the log keep references to output_ and window_, which are declared before them,
// so what the body sets here reaches both.
TerminalDisplay::TerminalDisplay(PcMemory& memory, VideoBios& video, const PcSettings& settings, RunListener& events)
    : settings_(settings),
      painter_(memory, video, settings, output_, window_),
      screen_log_(memory, video, output_, window_),
      video_(video) {
    output_.fd = settings.display_fd;
    output_.to_terminal = settings.display_fd >= 0 && ::isatty(settings.display_fd) == 1;
    output_.events = &events;
}

void TerminalDisplay::power_on() {
    const auto& s = settings_;
    // The width comes first because fits() compares the window with it: a window 60 columns wide
    // holds a 40-column screen but not an 80-column one.
    window_.screen_columns = video_.columns();
    // With no descriptor way_ stays none, and the later steps neither draw nor log.
    if (s.display_fd < 0) return;
    if (!s.display_is_terminal) {
        way_ = Way::log;
        return;
    }
    if (const auto w = window_size(s.display_fd)) {
        window_.size = *w;
        window_.from_terminal = true;
    } else if (s.terminal_rows > 0 && s.terminal_columns > 0) {
        // from_terminal stays false here, so changed() keeps answering false and this size holds
        // for the whole run.
        window_.size = WindowSize{s.terminal_rows, s.terminal_columns};
    }
    if (!window_.fits()) {
        way_ = Way::log;
        screen_log_.begin_for_small_window(false);
        return;
    }
    way_ = Way::draw;
    painter_.start();
}

void TerminalDisplay::to_log() {
    painter_.stop();
    way_ = Way::log;
    screen_log_.begin_for_small_window(true);
}

// A quiet log returns before write_screen() can look at the window, so it never turns back into
// drawing here. When write_screen() gives false it has written nothing, so control falls through
// to the painter, whose step draws this same screen.
void TerminalDisplay::screen_complete(bool (TerminalPainter::*step)()) {
    if (way_ == Way::log && settings_.quiet) return;
    if (way_ == Way::log && !screen_log_.write_screen()) {
        painter_.start_again();
        way_ = Way::draw;
    }
    // A step that gives false has not shown the screen, so the log writes it after taking over;
    // otherwise it would be lost.
    if (way_ == Way::draw && !(painter_.*step)()) {
        to_log();
        screen_log_.write_screen();
    }
}

void TerminalDisplay::pc_called(const PcCall&) {
    if (way_ == Way::draw && !painter_.look_when_due()) to_log();
}

void TerminalDisplay::show_now() {
    if (way_ == Way::draw && !painter_.show_now()) to_log();
}

void TerminalDisplay::console_text_coming(int fd) {
    // What the program stored goes out ahead of the text, which keeps the two in order on the
    // terminal.
    if (fd == output_.fd) show_now();
}

void TerminalDisplay::console_text_written(const ConsoleText& text) {
    if (text.fd != output_.fd || text.bytes.empty()) return;
    output_.line_start = text.bytes.back() == '\n';
    painter_.forget_cursor();
}

void TerminalDisplay::console_input_coming(int) { settle_terminal_question(); }

void TerminalDisplay::child_starting() {
    // The terminal's answer arrives as input, so it is read before the child could take it for
    // typed keys.
    settle_terminal_question();
    screen_complete(&TerminalPainter::hand_over);
}

void TerminalDisplay::child_ended(const ChildEnd& end) {
    output_.line_start = true;
    if (way_ == Way::log && (!settings_.quiet || leaves_without_comment(end))) screen_log_.note_run(end);
    if (way_ == Way::draw) painter_.take_back();
}

void TerminalDisplay::program_ended(const ProgramEnd&) {
    screen_complete(&TerminalPainter::finish);
    settle_terminal_question();
}

void TerminalDisplay::add_below(const std::string& lines) {
    if (way_ == Way::none || lines.empty()) return;
    // Text that ended in mid-line is closed first, so the added lines never join it.
    if (!output_.line_start) output_.pending += '\n';
    output_.pending += lines;
    output_.line_start = lines.back() == '\n';
    output_.emit();
}

}  // namespace zum::hostpc
