// The order in which the stand-in rewrites an archive's tail (the comment length field,
// the comment, the file's end), and the check that no state a crash can leave behind
// misleads a reader: neither a second end record signature nor a length field that
// claims more bytes than the file holds.
#pragma once

#include "tools/pkzip/zip_end.h"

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

// A sector of the disk is written whole or not at all; the length field's two bytes,
// written by one call, reach the disk together unless they lie in two sectors (the
// field at a file offset of 511 modulo 512, such as 4095 across a page boundary).
inline constexpr std::uint64_t kSectorSize = 512;

// An order of writes that turns the tail `from` into `to` and is safe at every moment
// (see plan_is_safe), with as few syncs as that allows; none when no order is.
// `original` is the tail as the archive had it before the stamp began: signatures it
// already held are the archive's own, not the stamp's doing. `tail_start` is the
// tail's offset in the file.
std::optional<TailPlan> plan_tail_change(const RecordFields& fields, const Bytes& from, const Bytes& to,
                                         const Bytes& original, std::uint64_t tail_start);

// True when the plan turns `from` into `to`, and no state a crash could leave, of those
// between two syncs, holds a signature after the record's own that `original` does not
// hold, nor a length field that runs past the end of the file (unless `from` or `to`
// already has one that does). Between two syncs any of the writes may or may not have
// reached the disk, in any order, and a write that spans sectors may have reached it
// in part, so every byte written may or may not be there, independently of the
// others; the file may have any of the sizes it passed through. The length field's
// bytes are coupled only when one write sets both and they share a sector: then the
// field holds one of the values it was given; otherwise any mix of their values.
bool plan_is_safe(const RecordFields& fields, const Bytes& from, const Bytes& to, const Bytes& original,
                  std::uint64_t tail_start, const TailPlan& plan);

// The tail after the plan's steps, applied in order to `from`.
Bytes apply_steps(Bytes tail, const TailWindow& steps);

}  // namespace zum::pkzip
