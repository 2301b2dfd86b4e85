// The one rule for outside text (a host file name, a folder, an argument) that
// zum shows in a message, the log or the terminal: nothing of it may reach a
// terminal as a control sequence, or end a line, or look like the message's own
// quoting.
#pragma once

#include <string>
#include <string_view>

namespace zum::hostpc {

// Printable UTF-8 stays as it is; a control byte (C0, DEL or C1), a byte that is not
// UTF-8 (or an overlong or surrogate form), a backslash and a double quote become
// \xHH, so that the text reads back unambiguously.
std::string printable_text(std::string_view text);

}  // namespace zum::hostpc
