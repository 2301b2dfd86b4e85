// zum --check may only look: before anything runs, the host makes sure that the
// archiver the command interpreter will find is the stand-in beside zum, the one
// program known to look and write nothing when it is asked to check.
#pragma once

#include <string>

#include "hostpc/core/settings.h"

namespace zum::app {

// Why a check cannot be made with these settings (one line, printable), or empty:
// COMSPEC names another command interpreter, there is no stand-in beside zum, or
// the folders of PATH hold another PKZIP.EXE that would be found first. (An
// archiver in the archive folder itself is met only when its turn comes: the
// interpreter then stops the run before it starts anything.)
std::string check_refusal(const hostpc::PcSettings& settings);

}  // namespace zum::app
