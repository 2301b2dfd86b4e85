// The screens written as plain text, with the lines about each run.
#include "hostpc/video/screen_log.h"

#include "hostpc/core/printable.h"
#include "hostpc/video/cp437.h"
#include "hostpc/video/host_terminal.h"

namespace zum::hostpc {

namespace {

bool blank(std::uint8_t character) { return character == 0x20 || character == 0x00; }

}  // namespace

std::string run_note(const ChildEnd& end) {
    const auto& glyphs = cp437_utf8_table();
    std::string note = "run " + std::to_string(end.number) + ": ";
    for (const char c : end.command) note += glyphs[static_cast<std::uint8_t>(c)];
    for (const auto& file : end.named_files) {
        if (file.host_name != file.word) note += "  [" + file.word + " is \"" + printable_text(file.host_name) + "\"]";
    }
    return note + "  -- " + child_ending_words(end);
}

ScreenLog::ScreenLog(PcMemory& memory, VideoBios& video, TerminalOutput& output, TerminalWindow& window)
    : memory_(memory), video_(video), output_(output), window_(window) {}

void ScreenLog::begin_for_small_window(bool shrank) {
    output_.write_line(window_.too_small_note() + (shrank ? " from now on" : ""));
}

bool ScreenLog::write_screen() {
    if (window_.from_terminal && window_.changed(output_.fd) && window_.fits()) return false;
    std::string text = screen_text();
    // Rows left empty above the first that holds something (a report made before
    // any screen starts with a line end) say nothing in a log.
    text.erase(0, text.find_first_not_of('\n'));
    if (text.empty()) return true;
    ++output_.log.screens_written;
    // The screen's number and its text go out in one write.
    output_.add_line("---- screen " + std::to_string(output_.log.screens_written) + " ----");
    output_.pending += text;
    output_.emit();
    return true;
}

std::string ScreenLog::screen_text() const {
    const int columns = video_.columns();
    const std::uint32_t base = video_.page_address();
    const auto& glyphs = cp437_utf8_table();
    // Written in place: at most four bytes a glyph and a line end a row.
    std::string text(static_cast<std::size_t>(kAreaRows * (4 * columns + 1)), '\0');
    std::size_t length = 0;
    std::size_t end_of_last_line = 0;  // rows left empty at the bottom are left out
    for (int row = 0; row < kAreaRows; ++row) {
        const std::uint32_t at = base + static_cast<std::uint32_t>(row * columns * 2);
        int end = columns;
        while (end > 0 && blank(memory_.read8(at + static_cast<std::uint32_t>((end - 1) * 2)))) --end;
        for (int column = 0; column < end; ++column) {
            const std::string& glyph = glyphs[memory_.read8(at + static_cast<std::uint32_t>(column * 2))];
            glyph.copy(text.data() + length, glyph.size());
            length += glyph.size();
        }
        text[length++] = '\n';
        if (end > 0) end_of_last_line = length;
    }
    text.resize(end_of_last_line);
    return text;
}

}  // namespace zum::hostpc
