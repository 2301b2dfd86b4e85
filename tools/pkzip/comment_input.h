// The new comment, as the stand-in takes it: standard input up to its end or the
// first Ctrl-Z (1Ah), as a DOS text file ends.
#pragma once

#include "tools/pkzip/zip_end.h"

namespace zum::pkzip {

// Reads it, and one byte more than a comment may hold, enough to tell that it is too
// long. False, with err, when standard input cannot be read.
bool read_comment(Bytes& comment, int& err);

}  // namespace zum::pkzip
