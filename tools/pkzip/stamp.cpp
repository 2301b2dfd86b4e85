// The stamp of one archive (see stamp.h). Its order, and what is on the disk when:
//
//   1. The journal (the archive's identity, its old tail and its new tail) is written
//      and synced. Before that sync the archive is untouched; a journal cut short
//      fails its checksum and is only removed by the next run.
//   2. The tail plan (tail_plan.cpp) rewrites the comment, the length field and the
//      file's end, with a data sync after each of its windows: two for a growing
//      comment (the comment, then its length), two for a shrinking one (comment and
//      length, then the truncation), one for an equal one; one or two more when the
//      plain order could spell a second signature for a moment.
//   3. The journal is removed, without a sync: should the removal be lost, the next
//      run finds the archive holding the new tail and only removes the journal.
//
// Cut short anywhere in 2, the archive reads as an archive with every member intact,
// and the next run on it (whatever it is asked to do) finds the journal and puts the
// old tail back, so the comment is the old one or the new one and never a mix.
#include "stamp.h"

#include "tail_plan.h"
#include "tail_write.h"

#include <cerrno>

namespace zum::pkzip {
namespace {

RecordFields fields_of(const EndRecord& rec) {
    RecordFields fields{};
    std::copy(rec.head.begin() + 4, rec.head.end(), fields.begin());
    return fields;
}

// After a failed write: whatever mix the file holds goes back to the old tail.
bool put_back(int fd, const EndRecord& rec) {
    const std::uint64_t tail_start = rec.pos + kLengthFieldOffset;
    Bytes now;
    if (!read_tail(fd, tail_start, kEndRecordSize + kMaxCommentSize + rec.old_tail.size(), now)) return false;
    const auto plan = plan_tail_change(fields_of(rec), now, rec.old_tail, rec.old_tail);
    return plan && run_tail_plan(fd, tail_start, *plan);
}

}  // namespace

bool comment_forms_signature(const Bytes& comment) {
    const Bytes after_record = tail_for_comment(comment);
    return holds_end_signature(after_record.data(), after_record.size());
}

bool record_forms_signature(const EndRecord& rec, const Bytes& comment) {
    // The record's fields from the disk numbers to the directory offset: a signature
    // that starts there (or runs from them into the length field) would become a
    // record that ends at the new end of the file.
    Bytes after_signature(rec.head.begin() + 4, rec.head.end());
    const Bytes tail = tail_for_comment(comment);
    after_signature.insert(after_signature.end(), tail.begin(), tail.end());
    return holds_end_signature(after_signature.data(), after_signature.size());
}

StampResult stamp_comment(int fd, const EndRecord& rec, const Bytes& comment, const FileIdentity& identity,
                          const std::string& journal_path) {
    StampResult result;
    const Bytes new_tail = tail_for_comment(comment);
    const auto plan = plan_tail_change(fields_of(rec), rec.old_tail, new_tail, rec.old_tail);
    if (!plan) {
        result.outcome = Stamped::no_safe_order;
        return result;
    }
    if (plan->empty()) {
        // The archive holds this comment already; it reaches the disk all the same.
        result.outcome = Stamped::already;
        if (!sync_data(fd)) result = {Stamped::undone, errno};
        return result;
    }
    const bool journaled = !journal_path.empty();
    if (journaled && !journal_write(journal_path, {identity, rec.pos, rec.head, rec.old_tail, new_tail})) {
        return {Stamped::journal_failed, errno};
    }
    if (!run_tail_plan(fd, rec.pos + kLengthFieldOffset, *plan)) {
        result.error = errno;
        result.outcome = put_back(fd, rec) ? Stamped::undone : Stamped::broken;
        if (result.outcome == Stamped::undone && journaled) journal_remove(journal_path);
        return result;
    }
    if (journaled && !journal_remove(journal_path)) return {Stamped::journal_left, errno};
    return result;
}

}  // namespace zum::pkzip
