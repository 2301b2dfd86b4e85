// The host terminal: its type, its window and the cursor position it reports.
#include "hostpc/video/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "hostpc/core/host_io.h"

namespace zum::hostpc {

namespace {

// The terminal device behind fd, when fd is one.
std::optional<dev_t> terminal_device(int fd) {
    struct stat st {};
    if (fd < 0 || ::isatty(fd) != 1 || ::fstat(fd, &st) != 0) return std::nullopt;
    return st.st_rdev;
}

// A descriptor to read the display's terminal from: standard input when it is that
// terminal, otherwise /dev/tty when that is it. owned says whether it must be closed.
struct TerminalInput {
    int fd = -1;
    bool owned = false;
    TerminalInput(int display_fd, int input_fd) {
        const auto shown = terminal_device(display_fd);
        if (!shown) return;
        if (terminal_device(input_fd) == shown) {
            fd = input_fd;
            return;
        }
        const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty < 0) return;
        if (terminal_device(tty) == shown) {
            fd = tty;
            owned = true;
        } else {
            ::close(tty);
        }
    }
    ~TerminalInput() {
        if (owned) ::close(fd);
    }
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;
};

// The answer "ESC [ row ; column R", 1-based, as the 0-based position.
std::optional<CursorPosition> parse_answer(const std::string& bytes) {
    const std::size_t start = bytes.rfind("\x1b[");
    if (start == std::string::npos) return std::nullopt;
    int numbers[2] = {0, 0};
    int which = 0;
    for (std::size_t i = start + 2; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9') {
            if (numbers[which] > 9999) return std::nullopt;
            numbers[which] = numbers[which] * 10 + (c - '0');
        } else if (c == ';' && which == 0) {
            which = 1;
        } else if (c == 'R' && which == 1 && numbers[0] > 0 && numbers[1] > 0) {
            return CursorPosition{numbers[0] - 1, numbers[1] - 1};
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Reads until the answer's final 'R', the byte limit or the time limit.
std::string read_answer(int fd, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    std::string bytes;
    while (bytes.size() < 32 && (bytes.empty() || bytes.back() != 'R')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        struct pollfd p {
            fd, POLLIN, 0
        };
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        bytes.push_back(c);
    }
    return bytes;
}

}  // namespace

bool terminal_type_draws(const char* term) {
    if (term == nullptr || *term == '\0') return false;
    return std::strcmp(term, "dumb") != 0 && std::strcmp(term, "unknown") != 0;
}

bool terminal_erases_in_colour(const char* sty, const char* tmux) {
    return sty == nullptr || *sty == '\0' || (tmux != nullptr && *tmux != '\0');
}

std::optional<WindowSize> window_size(int fd) {
    struct winsize ws {};
    if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return std::nullopt;
    return WindowSize{ws.ws_row, ws.ws_col};
}

std::optional<CursorPosition> ask_cursor(int display_fd, int input_fd, std::chrono::milliseconds limit) {
    const TerminalInput input(display_fd, input_fd);
    const int fd = input.fd;
    if (fd < 0) return std::nullopt;
    // A job in the background would be stopped for changing the terminal's modes.
    if (::tcgetpgrp(fd) != ::getpgrp()) return std::nullopt;
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting > 0) return std::nullopt;
    struct termios saved {};
    if (::tcgetattr(fd, &saved) != 0) return std::nullopt;
    // The answer comes as input: taken byte by byte, and not echoed.
    struct termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &quiet) != 0) return std::nullopt;
    std::optional<CursorPosition> at;
    constexpr char kQuestion[] = "\x1b[6n";
    if (write_fully(display_fd, kQuestion, sizeof kQuestion - 1) == sizeof kQuestion - 1) {
        at = parse_answer(read_answer(fd, limit));
    }
    ::tcsetattr(fd, TCSANOW, &saved);
    return at;
}

TerminalFacts terminal_facts(int display_fd, int input_fd, const char* term) {
    TerminalFacts facts;
    if (!terminal_device(display_fd)) return facts;
    facts.can_draw = terminal_type_draws(term);
    facts.window = window_size(display_fd);
    const bool fits = facts.window && facts.window->rows >= kAreaRowsShown && facts.window->columns >= kAreaColumns;
    if (facts.can_draw && fits) facts.cursor = ask_cursor(display_fd, input_fd, std::chrono::milliseconds(250));
    return facts;
}

}  // namespace zum::hostpc
