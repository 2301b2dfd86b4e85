// The file-size limit (RLIMIT_FSIZE, the shell's `ulimit -f`) against what a stamp
// writes. The kernel refuses every write at or past the limit, whether or not it makes
// the file grow, and cuts short a write that crosses it; unless ignored, it also sends
// SIGXFSZ, which kills the writer in the middle of a write. So the stand-in ignores
// the signal (a write past the limit then fails as on a full disk) and, before it
// writes its first byte, checks that everything it may write lies within the limit.
#pragma once

#include "zip_end.h"

#include <string>

namespace zum::pkzip {

// From now on a write past the limit fails with EFBIG instead of killing the process.
void ignore_file_size_signal();

// Empty when every byte a stamp of the comment onto the archive may write lies within
// the process's file-size limit: its rollback journal from its start, the archive up
// to its new end and up to its old one (which putting the old comment back writes, for
// a comment that shrinks too: no byte at or past the limit can be rewritten). Otherwise
// why not, with the sizes. Nothing to write (the archive already carries the comment)
// is always within it.
std::string file_size_limit_problem(const EndRecord& record, const Bytes& comment);

}  // namespace zum::pkzip
