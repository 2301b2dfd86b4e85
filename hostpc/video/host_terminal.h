// The host terminal the text buffer is shown on: whether it can draw cells in place
// (cursor addressing and colours), the size of its window, and where its cursor
// stands when zum starts, asked of the terminal itself.
#pragma once

#include <chrono>
#include <optional>

namespace zum::hostpc {

// The screens' area: 25 rows of 80 (or 40) cells.
inline constexpr int kAreaRows = 25;
inline constexpr int kAreaColumns = 80;
// The fewest rows the screens are drawn in. A window of 24 rows, as many
// terminals open with, shows all but the area's last row, which the program's
// screens fill with nothing but their background colour.
inline constexpr int kAreaRowsShown = 24;

struct WindowSize {
    int rows = 0;
    int columns = 0;
};

struct CursorPosition {
    int row = 0;  // 0-based, in the window
    int column = 0;
};

struct TerminalFacts {
    // The display is a terminal whose type takes cursor addressing and colours:
    // TERM is set, and is neither "dumb" nor "unknown".
    bool can_draw = false;
    std::optional<WindowSize> window;
    std::optional<CursorPosition> cursor;  // asked only when the screens fit
};

// What the terminal named by TERM can take; nullptr is an unset TERM.
bool terminal_type_draws(const char* term);

// Whether the terminal erases cells in the background colour in force, as nearly
// every terminal and tmux do. A window of GNU screen (STY set, and no tmux inside
// it) erases them in its own colours unless told otherwise.
bool terminal_erases_in_colour(const char* sty, const char* tmux);

// The window of the terminal behind fd, or nothing when fd is no terminal or does
// not say.
std::optional<WindowSize> window_size(int fd);

// Asks the terminal of display_fd where its cursor is ("ESC [ 6 n"), and reads the
// answer from input_fd when that is the same terminal, otherwise from /dev/tty when
// that is it. Never blocks past the limit, and never asks a terminal whose input
// already holds keys typed ahead (they would be read with the answer and lost), nor
// one zum does not have in the foreground. While the answer may still come, the
// terminal echoes nothing and takes no line, and the signals that would end or
// stop this process (Ctrl-C, Ctrl-Z, a hang-up, SIGTERM) are held back, so that
// none of them leaves the terminal so: an answer later than the limit is left
// open for settle_terminal_question.
std::optional<CursorPosition> ask_cursor(int display_fd, int input_fd, std::chrono::milliseconds limit);

// How long after the question an answer is still waited for, before anything
// else reads the terminal.
inline constexpr std::chrono::milliseconds kLongestAnswerWait{2000};

// Before anything else reads the terminal (a child program, a read of the
// console) and at the end: an answer still to come is waited for (up to
// kLongestAnswerWait after the question) and read out of the terminal's input, so
// that it never becomes input; then the terminal gets its modes back and the
// signals held back take effect. Nothing when no question is open; also done when
// the process ends.
void settle_terminal_question();

// The facts of the display at start: display_fd shows the screens, input_fd is the
// program's standard input, term the value of TERM.
TerminalFacts terminal_facts(int display_fd, int input_fd, const char* term);

}  // namespace zum::hostpc
