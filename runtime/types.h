// The plain types that every service of the run time shares.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace zum {

struct Runtime;

// A run-time error number, 1 to 255; from 241 on, internal errors. 0 stands for
// "the pending error" where an error is raised. Every number has its name in
// error_codes.h.
using ErrorCode = std::uint16_t;

// Names an open file; any value may serve.
using FileNumber = std::uint16_t;

}  // namespace zum
