// The directory search: DOS's find first and find next over the run time's own
// find record, one name per call.
#include "runtime/search.h"

#include "runtime/byte_copies.h"
#include "runtime/runtime.h"

namespace zum {

namespace {

constexpr std::uint8_t kVolumeLabel = 0x08;
// Of the attribute mask only hidden, system, volume label and directory count.
constexpr std::uint16_t kSearchableAttributes = 0x1E;
constexpr std::uint8_t kAllFiles[3] = {'*', '.', '*'};

// The search state lies in the find record, so DOS is pointed at it before every
// call: a child program may have moved the disk transfer area in between.
void set_transfer_area(Runtime& rt) {
    const FarPtr record = rt.pc->far_address(&rt.search.record);
    Regs r{};
    r.ax = 0x1A00;
    r.ds = record.seg;
    r.dx = record.off;
    dos_call(rt, r);
}

std::uint16_t found_name_length(const FindRecord& record) {
    std::uint16_t n = 0;
    while (n < sizeof record.name && record.name[n] != 0) ++n;
    return n;
}

bool is_dot_entry(const FindRecord& record) {
    const std::uint8_t* name = record.name;
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

ErrorCode find_next_call(Runtime& rt) {
    Regs r{};
    r.ax = 0x4F00;
    return dos_call(rt, r);
}

// The outcome of a find call as a name: no match is the empty name; "." and ".."
// are passed over.
StrValue deliver(Runtime& rt, ErrorCode error) {
    for (;;) {
        // DOS's "file not found" and "no more files" both convert to this number.
        if (error == kErrorFileNotFound) {
            rt.search.record.name[0] = 0;
        } else if (error != 0) {
            raise_error(rt, error);
        }
        rt.search.active = true;
        if (!is_dot_entry(rt.search.record)) break;
        error = find_next_call(rt);
    }
    return str_from_bytes(rt, found_name_length(rt.search.record), rt.search.record.name);
}

}  // namespace

StrValue search_first(Runtime& rt, StrValue pattern, std::uint16_t attribute_mask) {
    std::uint16_t length = scratch_from_str(rt, pattern, ScratchBuffer::text_size, Letters::as_given);
    set_transfer_area(rt);

    // A bare drive or directory means all of its files.
    if (length != 0 && (rt.scratch.bytes[length - 1] == ':' || rt.scratch.bytes[length - 1] == '\\')) {
        copy_bytes(rt.scratch.bytes + length, kAllFiles, sizeof kAllFiles);
        length = static_cast<std::uint16_t>(length + sizeof kAllFiles);
    }
    rt.scratch.bytes[length] = 0;

    std::uint16_t mask = attribute_mask & kSearchableAttributes;
    if ((mask & kVolumeLabel) != 0) mask = kVolumeLabel;

    const FarPtr at = rt.pc->far_address(rt.scratch.bytes);
    Regs r{};
    r.ax = 0x4E00;
    r.cx = mask;
    r.ds = at.seg;
    r.dx = at.off;
    return deliver(rt, dos_call(rt, r));
}

StrValue search_next(Runtime& rt) {
    if (!rt.search.active) raise_error(rt, kErrorArgument);
    // A volume-label search yields one name at most.
    if ((rt.search.record.attribute & kVolumeLabel) != 0) return str_empty();
    set_transfer_area(rt);
    return deliver(rt, find_next_call(rt));
}

}  // namespace zum
