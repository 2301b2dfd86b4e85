// The program's environment block, read where it lies.
#pragma once

#include <cstdint>

#include "runtime/types.h"

namespace zum {

enum class EnvOption : std::uint8_t { absent, yes, no };

// An option counts when an entry begins with its exact upper-case name followed by
// "=" or a blank; the first character after that, upper-cased, decides: T or Y
// yes, F or N no, anything else absent.
EnvOption env_option(Runtime& rt, const char* name);

// The far address of the first byte of the entry that begins with the name and
// the given length, or {0, 0}: entries are walked up to the empty entry.
FarPtr env_find_entry(Runtime& rt, const char* name, std::uint16_t name_length,
                      bool (*accept)(std::uint8_t after_name));

}  // namespace zum
