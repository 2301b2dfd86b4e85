// Run-time errors: the error state, raising an error with its report line, the
// pending error, and the driver's checked addition.
#pragma once

#include <cstdint>

#include "runtime/types.h"

namespace zum {

// The longest last words of a run: "Error 255 at pgm-ctr: 4294967295" and the
// longest refusal fit.
inline constexpr std::uint8_t kEndingTextSize = 40;

struct ErrorState {
    std::uint16_t pending_error;
    std::uint16_t location_module;
    std::uint16_t location_position;
    // The position of the driver's call in progress; becomes the location of an
    // error raised inside it.
    std::uint16_t call_site;
    std::uint16_t exit_code;
    std::uint16_t reported;  // the number of the error reported; 0 while none is
    bool handling;
    // The last words of the run as the run time wrote them, for a host that shows
    // them again: the report line of an error, or the message of a refusal at
    // start-up (then `refused` is set).
    std::uint8_t ending_length;
    std::uint8_t ending_text[kEndingTextSize];
    bool refused;
};

// Keeps bytes of the run's last words, as far as they fit.
void error_note_ending(Runtime& rt, const std::uint8_t* bytes, std::uint16_t count);

// Reports the error (the pending one in its place, if one is pending) and goes on
// with program_end; 0 stands for the pending error.
[[noreturn]] void raise_error(Runtime& rt, ErrorCode error);
// Raises the pending error, if one is pending; otherwise nothing happens.
void check_pending_error(Runtime& rt);

// A signed 16-bit addition of the driver followed by the overflow check.
std::int16_t add_checked(Runtime& rt, std::int16_t a, std::int16_t b);

}  // namespace zum
