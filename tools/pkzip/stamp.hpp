// Writing a new comment onto the end record of an archive, in place.
#pragma once

#include "zip_end.hpp"

#include <vector>

namespace pkzip {

struct StampResult {
    bool ok = false;
    int error = 0;          // errno of the failed step
    bool restored = false;  // the file was put back as it was
};

// Replaces everything from the comment's start to the end of the file with the
// new comment and sets the length field; the central directory and the members
// are never touched.
StampResult stamp_comment(int fd, const EndRecord& rec, const std::vector<unsigned char>& comment);

// True when the bytes the stamp leaves after the record's fixed part (the
// length field and the comment) would hold the end record signature, which
// would mislead readers that scan back from the end.
bool comment_forms_signature(const std::vector<unsigned char>& comment);

// True when the signature would appear anywhere after the record's own: in its
// fields, the length field or the comment. A reader that scans back from the end
// would take the later one for the record, so such a stamp is refused. False
// only when the record's fields could be read and hold no signature with the
// new length and comment.
bool record_forms_signature(int fd, const EndRecord& rec, const std::vector<unsigned char>& comment);

}  // namespace pkzip
