// Writing a new comment onto the end record of an archive, in place: the checks that
// the result will read as the archive with the new comment and nothing else, and the
// stamp itself under its rollback journal.
#pragma once

#include "journal.h"
#include "zip_end.h"

#include <string>

namespace zum::pkzip {

enum class Stamped {
    done,            // the archive ends with the new comment, on the disk
    already,         // the archive held this comment already; nothing written
    no_safe_order,   // no order of writes keeps every state free of a second signature; nothing written
    journal_failed,  // the journal could not be written; nothing written
    journal_left,    // done, but the journal could not be removed (the next run removes it)
    undone,          // a write or sync failed and the archive is as it was
    broken,          // a write failed and so did putting the old tail back; the journal stays
};

struct StampResult {
    Stamped outcome = Stamped::done;
    int error = 0;  // errno of the failed step
};

// Replaces everything from the comment's start to the end of the file with the new
// comment and sets the length field; the central directory and the members are never
// touched. Every state on the way reads as the archive (see tail_plan.h). With a
// journal path, the journal is written before and removed after; without one (an
// archive in memory), a crash can leave a mix of the old comment and the new.
StampResult stamp_comment(int fd, const EndRecord& rec, const Bytes& comment, const FileIdentity& identity,
                          const std::string& journal_path);

// True when the bytes the stamp leaves after the record's fixed part (the length field
// and the comment) would hold the end record signature, which would mislead readers
// that scan back from the end.
bool comment_forms_signature(const Bytes& comment);

// True when the signature would appear anywhere after the record's own once the stamp
// is done: in its fields, the length field or the comment. A reader that scans back
// from the end would take the later one for the record, so such a stamp is refused.
bool record_forms_signature(const EndRecord& rec, const Bytes& comment);

}  // namespace zum::pkzip
