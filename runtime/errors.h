// Run-time errors: the error state, raising an error with its report line, the
// pending error, and the driver's checked addition.
#pragma once

#include <cstdint>

#include "runtime/types.h"

namespace zum {

struct ErrorState {
    std::uint16_t pending_error;
    std::uint16_t location_module;
    std::uint16_t location_position;
    // The position of the driver's call in progress; becomes the location of an
    // error raised inside it.
    std::uint16_t call_site;
    std::uint16_t exit_code;
    std::uint16_t reported;  // the number of the error being reported, once one is
    bool handling;
};

// Reports the error (the pending one in its place, if one is pending) and goes on
// with program_end; 0 stands for the pending error.
[[noreturn]] void raise_error(Runtime& rt, ErrorCode error);
// Raises the pending error, if one is pending; otherwise nothing happens.
void check_pending_error(Runtime& rt);

// A signed 16-bit addition of the driver followed by the overflow check.
std::int16_t add_checked(Runtime& rt, std::int16_t a, std::int16_t b);

}  // namespace zum
