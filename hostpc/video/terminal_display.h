// The text buffer shown on the host, in one of two ways, chosen at power-on and
// again when the window changes: drawn by the painter on a terminal whose window
// holds the screen (terminal_painter.h), or written by the screen log as plain text
// (screen_log.h). A window that shrinks below the screen during the run turns the
// drawing into the log from then on; one that grows to hold it turns the log into
// drawing. The display hears the run's events and hands each step to the way in use.
#pragma once

#include <cstdint>
#include <string>

#include "hostpc/core/pc_memory.h"
#include "hostpc/core/run_events.h"
#include "hostpc/core/settings.h"
#include "hostpc/video/screen_log.h"
#include "hostpc/video/terminal_output.h"
#include "hostpc/video/terminal_painter.h"
#include "hostpc/video/video_bios.h"

namespace zum::hostpc {

class TerminalDisplay final : public RunListener {
public:
    // A write to the display that fails is told to events.
    TerminalDisplay(PcMemory& memory, VideoBios& video, const PcSettings& settings, RunListener& events);
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    // Once the video BIOS has set up the buffer: the way is chosen.
    void power_on();

    // The run's events.
    void pc_called(const PcCall& call) override;
    void console_text_coming(int fd) override;
    void console_text_written(const ConsoleText& text) override;
    // Before anything else reads the terminal, the answer to the question of where
    // its cursor stood is read out of it (settle_terminal_question).
    void console_input_coming(int fd) override;
    void child_starting() override;
    void child_ended(const ChildEnd& end) override;
    void program_ended(const ProgramEnd& end) override;

    // Shows what changed at once.
    void show_now();
    // Lines the host adds once the program has ended, each with its line end: at
    // the log's end, or below the last screen drawn, which stays as it is.
    void add_below(const std::string& lines);

    bool draws() const { return way_ == Way::draw; }
    bool writes_log() const { return way_ == Way::log; }
    std::string screen_text() const { return screen_log_.screen_text(); }
    DisplayLog& log() { return output_.log; }

private:
    enum class Way { none, draw, log };

    // The window no longer holds the screen: the log takes over from the painter.
    void to_log();
    // A screen is complete: the log writes it, or the painter does `step`.
    void screen_complete(bool (TerminalPainter::*step)());

    const PcSettings& settings_;
    Way way_ = Way::none;
    TerminalOutput output_;
    TerminalWindow window_;
    TerminalPainter painter_;
    ScreenLog screen_log_;
    VideoBios& video_;
};

}  // namespace zum::hostpc
