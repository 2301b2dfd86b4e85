// The display's writes, and its window read again.
#include "hostpc/video/terminal_output.h"

#include "hostpc/core/host_io.h"

namespace zum::hostpc {

// Pending bytes are counted and dropped whether or not the write succeeds, so a failed step is not
// sent again with the next. failure_told is set before the event goes out, and stays false while
// there is no listener.
void TerminalOutput::emit() {
    if (pending.empty()) return;
    log.bytes_written += static_cast<long>(pending.size());
    ++log.writes;
    int error = 0;
    write_fully(fd, pending.data(), pending.size(), &error);
    pending.clear();
    if (error != 0 && !failure_told && events != nullptr) {
        failure_told = true;
        events->display_failed(DisplayFailure{fd, error, to_terminal});
    }
}

void TerminalOutput::add_line(const std::string& line) {
    if (!line_start) pending += '\n';
    pending += line;
    pending += '\n';
    line_start = true;
}

void TerminalOutput::write_line(const std::string& line) {
    add_line(line);
    emit();
}

bool TerminalWindow::changed(int fd) {
    if (!from_terminal) return false;
    const auto now = window_size(fd);
    // A size that cannot be read counts as unchanged, and the last known one stays in use.
    if (!now || (now->rows == size.rows && now->columns == size.columns)) return false;
    // The new size is stored at once, so each change is reported to one caller only.
    size = *now;
    return true;
}

std::string TerminalWindow::too_small_note() const {
    return "zum: the window is smaller than " + std::to_string(screen_columns) + "x" + std::to_string(kAreaRowsShown) +
           "; the screens follow as text";
}

}  // namespace zum::hostpc
