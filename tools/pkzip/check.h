// PKZIP.EXE --check -z [-q] ARCHIVE < COMMENT: what setting the comment would come
// to, found without writing anything anywhere. The archive is opened for reading
// only (without changing its access time where the host allows it), no lock is
// taken, no journal is written, replayed or removed, and no time stamp changes.
//
// The outcome goes on the report channel as a stamp's would ("already": it carries
// the comment; "stamped": a stamp would set it; "refused: REASON" or "failed:
// REASON": a stamp would not), and, without -q, on standard output as one line.
// Exit status: 0 when the archive carries the comment or a stamp would set it, 1
// when a stamp would be refused or the check could not be made.
#pragma once

#include <string>

namespace zum::pkzip {

int check_archive(const std::string& archive, bool quiet);

}  // namespace zum::pkzip
