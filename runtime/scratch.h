// The scratch buffer: the work area where a string argument is copied,
// zero-terminated, before it is handed to DOS.
#pragma once

#include <cstdint>

#include "runtime/strings.h"
#include "runtime/types.h"

namespace zum {

// 256 bytes of text, the terminating zero and room for the 4-byte "*.*" suffix.
struct ScratchBuffer {
    static constexpr std::uint16_t text_size = 256;
    std::uint8_t bytes[text_size + 1 + 7];
};

// Whether a to z are upper-cased on the way into the buffer.
enum class Letters : std::uint8_t { as_given, upper_cased };

// Copies at most limit bytes of the value (limit: at most text_size) to the start
// of the buffer, a zero behind them, and consumes the value. Gives the count copied.
std::uint16_t scratch_from_str(Runtime& rt, StrValue value, std::uint16_t limit, Letters letters);

}  // namespace zum
