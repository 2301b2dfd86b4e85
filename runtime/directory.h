// The current drive and directory, read and changed through DOS.
#pragma once

#include <cstdint>

#include "runtime/strings.h"
#include "runtime/types.h"

namespace zum {

struct DosName {
    std::uint16_t length;
    bool wildcard;
};

// The zero-terminated name DOS takes, in the scratch buffer: at most 255 bytes,
// a to z upper-cased. The value is consumed.
DosName dos_name_from_str(Runtime& rt, StrValue value);

StrValue dir_current(Runtime& rt, StrValue drive);
void dir_change_drive(Runtime& rt, StrValue drive);
void dir_change(Runtime& rt, StrValue path);
void dir_make(Runtime& rt, StrValue path);
void dir_remove(Runtime& rt, StrValue path);

}  // namespace zum
