// The host terminal: its type, its window and the cursor position it reports.
#include "hostpc/video/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
};

TerminalInput terminal_input(int display_fd, int input_fd) {
    const auto shown = terminal_device(display_fd);
    if (!shown) return {};
    if (terminal_device(input_fd) == shown) return {input_fd, false};
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return {};
    if (terminal_device(tty) == shown) return {tty, true};
    ::close(tty);
    return {};
}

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

using Clock = std::chrono::steady_clock;

bool answer_ended(const std::string& bytes) { return !bytes.empty() && bytes.back() == 'R'; }

// Reads on until the answer's final 'R', the byte limit or the deadline (now: what
// is there already).
void read_answer(int fd, std::string& bytes, Clock::time_point deadline) {
    while (bytes.size() < 32 && !answer_ended(bytes)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        struct pollfd p {
            fd, POLLIN, 0
        };
        const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        bytes.push_back(c);
    }
}

// The signals that would end or stop this process at a key or a hang-up.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

sigset_t ending_signals() {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int sig : kEndingSignals) ::sigaddset(&set, sig);
    return set;
}

// Whether one of the signals held back has come meanwhile.
bool ending_signal_pending() {
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    for (const int sig : kEndingSignals) {
        if (::sigismember(&pending, sig) == 1) return true;
    }
    return false;
}

// The question to the terminal while its answer may still come: the terminal is
// kept from echoing it or taking it as a line, and this process holds back the
// signals that would end or stop it meanwhile (Ctrl-C, Ctrl-Z, a hang-up), so
// that none leaves the terminal so; they take effect once it is given back. Kept
// for the process, as the terminal and the signals are, and given back at the
// latest when the process ends.
struct Question {
    bool open = false;
    TerminalInput input;
    struct termios saved {};
    sigset_t signals_before{};
    Clock::time_point asked{};
    std::string bytes;

    ~Question() { settle(); }

    // Gives the terminal back: its modes as they were, then the signals held back
    // (those that were blocked before stay so). wait: an answer still to come is
    // waited for first, unless one of those signals has come (Ctrl-C).
    void settle(bool wait = true) {
        if (!open) return;
        const bool waits = wait && !ending_signal_pending();
        read_answer(input.fd, bytes, waits ? asked + kLongestAnswerWait : Clock::now());
        ::tcsetattr(input.fd, TCSANOW, &saved);
        if (input.owned) ::close(input.fd);
        open = false;
        sigset_t held = ending_signals();
        for (const int sig : kEndingSignals) {
            if (::sigismember(&signals_before, sig) == 1) ::sigdelset(&held, sig);
        }
        ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
    }
};

Question question;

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
    if (question.open) return std::nullopt;
    const TerminalInput input = terminal_input(display_fd, input_fd);
    const auto give_up = [&] {
        if (input.owned) ::close(input.fd);
        return std::nullopt;
    };
    const int fd = input.fd;
    if (fd < 0) return std::nullopt;
    // A job in the background would be stopped for changing the terminal's modes.
    if (::tcgetpgrp(fd) != ::getpgrp()) return give_up();
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting > 0) return give_up();
    struct termios saved {};
    if (::tcgetattr(fd, &saved) != 0) return give_up();
    const sigset_t held = ending_signals();
    sigset_t before;
    if (::sigprocmask(SIG_BLOCK, &held, &before) != 0) return give_up();
    // The answer comes as input: taken byte by byte, and not echoed.
    struct termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &quiet) != 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return give_up();
    }
    question.input = input;
    question.saved = saved;
    question.signals_before = before;
    question.asked = Clock::now();
    question.bytes.clear();
    question.open = true;
    std::optional<CursorPosition> at;
    constexpr char kQuestion[] = "\x1b[6n";
    if (write_fully(display_fd, kQuestion, sizeof kQuestion - 1) == sizeof kQuestion - 1) {
        read_answer(fd, question.bytes, question.asked + limit);
        at = parse_answer(question.bytes);
    } else {
        question.asked -= kLongestAnswerWait;  // no question went out: no answer to wait for
    }
    // An answer still to come is read out before anything else reads the terminal
    // (settle_terminal_question).
    // A signal that came meanwhile (Ctrl-C) is let through at once, once the
    // terminal has its modes back.
    if (ending_signal_pending() || answer_ended(question.bytes) || question.bytes.size() >= 32) question.settle();
    return at;
}

void settle_terminal_question() { question.settle(); }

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
