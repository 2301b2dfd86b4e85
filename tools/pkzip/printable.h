// The one rule for a name the stand-in shows in a message: printable UTF-8 as it
// is; a control byte (C0, DEL or C1), a byte that is not UTF-8 (or an overlong or
// surrogate form), a backslash and a double quote as \xHH, so that no name reaches
// a terminal as a command and every name reads back unambiguously. It is zum's rule
// (hostpc/core/printable.h), written again here because the stand-in links nothing
// of zum; a test holds the two to the same answers.
#pragma once

#include <string>
#include <string_view>

namespace zum::pkzip {

std::string printable_name(std::string_view name);

}  // namespace zum::pkzip
