// The configuration file "ZUM.CFG": the archive directory and the comment file.
#pragma once

#include "driver/batch.h"

namespace zum {

// Reads both fields from the current directory; file 1 is closed again.
void config_read(Runtime& rt, BatchVariables& vars);

}  // namespace zum
