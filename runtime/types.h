// The plain types that every service of the run time shares.
#pragma once

#include <cstdint>

#include "../machine/machine.h"

namespace zum {

struct Runtime;

// A run-time error number, 1 to 255; from 241 on, internal errors. 0 stands for
// "the pending error" where an error is raised.
using ErrorCode = std::uint16_t;

// Names an open file; any value may serve.
using FileNumber = std::uint16_t;

// The work area for the zero-terminated copy of a string argument handed to DOS:
// 256 bytes of text, the terminating zero and room for the 4-byte "*.*" suffix.
struct ScratchBuffer {
    static constexpr std::uint16_t text_size = 256;
    std::uint8_t bytes[text_size + 1 + 7];
};

}  // namespace zum
