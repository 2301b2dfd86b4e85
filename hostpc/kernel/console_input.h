// The console's input, as DOS's CON and the program's KYBD: read it: the host's
// standard input. A terminal is read afresh at each opening, as a PC's keyboard is
// (the user types a comment for each archive). Any other standard input (a file, a
// pipe, /dev/null under a scheduler) is a stream that can be read only once: it is
// read to its end at its first opening for reading, and every opening from then on
// reads those same bytes from their start, so that every archive gets the same
// comment, never what is left of the stream. A stream that held nothing is refused:
// an empty comment would remove every archive's own, which NUL asks for on purpose.
#pragma once

#include <cstddef>
#include <string>

#include "hostpc/core/run_events.h"

namespace zum::hostpc {

class ConsoleInput {
public:
    // The most a stream may hold: far more than any comment (65,535 bytes before
    // the first Ctrl-Z), so that an endless one ends.
    static constexpr std::size_t kLongestStream = std::size_t{1} << 20;

    // A stream found unusable is told to `events`, when given, once.
    explicit ConsoleInput(int stdin_fd, RunListener* events = nullptr);

    // 0 when the input can be read: a terminal, or a stream that held bytes (read
    // now, at its first opening). Otherwise why not: EBADF without standard input,
    // ENODATA for a stream that held nothing, EFBIG for one longer than
    // kLongestStream, or the errno of reading it.
    int usable();
    // A new descriptor (closed at execve, numbered 3 or above) that reads the input:
    // the terminal itself, or the stream's bytes from their start; a negative errno
    // as usable() gives it, or of making the descriptor.
    int open_reader();
    bool is_terminal() const { return terminal_; }

private:
    void read_stream();

    int fd_;
    RunListener* events_;
    bool terminal_ = false;
    bool read_ = false;
    int error_ = 0;
    std::string bytes_;
};

}  // namespace zum::hostpc
