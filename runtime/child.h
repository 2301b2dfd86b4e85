// Running one command line through the command interpreter as a child program.
#pragma once

#include <cstdint>

#include "runtime/strings.h"
#include "runtime/types.h"

namespace zum {

// DOS's parameter block of the program-execution call.
struct ExecParams {
    std::uint16_t environment_seg;
    std::uint16_t tail_off, tail_seg;
    std::uint16_t fcb1_off, fcb1_seg;
    std::uint16_t fcb2_off, fcb2_seg;
};

struct ChildState {
    ExecParams params;
};

// The interpreter is handed at most this many bytes of a command line (DOS's
// command tail holds 127 with "/C", its blank and the carriage return); the rest
// is dropped.
inline constexpr std::uint16_t kCommandTextLimit = 124;

// Runs the command line through the interpreter named by COMSPEC, with "/C".
void run_command(Runtime& rt, StrValue command);

}  // namespace zum
