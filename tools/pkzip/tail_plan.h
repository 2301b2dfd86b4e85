// The order in which the stand-in rewrites an archive's tail (the comment length field,
// the comment, the file's end), and the check that no state a crash can leave behind
// misleads a reader: neither a second end record signature nor a length field that
// claims more bytes than the file holds.
#pragma once

#include "zip_end.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zum::pkzip {

// Offsets count from the length field (the record's signature + 20): a tail is the
// length field, the comment and whatever follows up to the end of the file.
struct TailStep {
    enum class Kind { write, truncate };
    Kind kind = Kind::write;
    std::uint64_t offset = 0;  // write: where the bytes go
    Bytes bytes;               // write: what goes there
    std::uint64_t size = 0;    // truncate: the tail's new size
    const char* what = "";     // named in fault reports
};

// The steps between two syncs; a sync follows every window.
using TailWindow = std::vector<TailStep>;
using TailPlan = std::vector<TailWindow>;

// The record's bytes between its signature and the length field; they never change.
using RecordFields = std::array<unsigned char, kLengthFieldOffset - 4>;

// A tail for a comment: its length field, then the comment.
Bytes tail_for_comment(const Bytes& comment);

// An order of writes that turns the tail `from` into `to` and is safe at every moment
// (see plan_is_safe), with as few syncs as that allows; none when no order is.
// `original` is the tail as the archive had it before the stamp began: signatures it
// already held are the archive's own, not the stamp's doing.
std::optional<TailPlan> plan_tail_change(const RecordFields& fields, const Bytes& from, const Bytes& to,
                                         const Bytes& original);

// True when the plan turns `from` into `to`, and no state a crash could leave, of those
// between two syncs, holds a signature after the record's own that `original` does not
// hold, nor a length field that runs past the end of the file (unless `from` or `to`
// already has one that does). Between two syncs every byte
// written may or may not have reached the disk, independently of the others, and the
// file may have any of the sizes it passed through; the length field's two bytes are
// written one at a time, and the states they pass through are the ones counted.
bool plan_is_safe(const RecordFields& fields, const Bytes& from, const Bytes& to, const Bytes& original,
                  const TailPlan& plan);

// The tail after the plan's steps, applied in order to `from`.
Bytes apply_steps(Bytes tail, const TailWindow& steps);

}  // namespace zum::pkzip
