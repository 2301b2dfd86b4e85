// The current drive and directory, read and changed through DOS.
#include "runtime/directory.h"

#include "runtime/byte_copies.h"
#include "runtime/runtime.h"

namespace zum {

namespace {

constexpr std::uint16_t kLongestName = 255;

// DS:DX (or DS:SI) at a place in the scratch buffer.
FarPtr scratch_at(Runtime& rt, std::uint16_t index) { return rt.pc->far_address(rt.scratch.bytes + index); }

// Functions 39h, 3Ah and 3Bh take a path and nothing else, and fail alike.
void path_call(Runtime& rt, StrValue path, std::uint8_t function) {
    const DosName name = dos_name_from_str(rt, path);
    if (name.wildcard) raise_error(rt, kErrorPathNotFound);
    const FarPtr at = scratch_at(rt, 0);
    Regs r{};
    r.ax = static_cast<std::uint16_t>(function << 8);
    r.ds = at.seg;
    r.dx = at.off;
    const ErrorCode error = dos_call(rt, r);
    if (error != 0) raise_error(rt, error);
}

}  // namespace

DosName dos_name_from_str(Runtime& rt, StrValue value) {
    const std::uint16_t length = scratch_from_str(rt, value, kLongestName, Letters::upper_cased);
    bool wildcard = false;
    for (std::uint16_t i = 0; i < length; ++i) {
        const std::uint8_t c = rt.scratch.bytes[i];
        if (c == '*' || c == '?') wildcard = true;
    }
    return DosName{length, wildcard};
}

StrValue dir_current(Runtime& rt, StrValue drive) {
    const std::uint16_t length = scratch_from_str(rt, drive, ScratchBuffer::text_size, Letters::as_given);

    std::uint8_t letter = 0;
    if (length == 0) {
        Regs r{};
        r.ax = 0x1900;
        const ErrorCode error = dos_call(rt, r);
        if (error != 0) raise_error(rt, error);
        letter = static_cast<std::uint8_t>('A' + r.al());
    } else {
        letter = upper_ascii(rt.scratch.bytes[0]);
    }
    rt.scratch.bytes[0] = letter;
    rt.scratch.bytes[1] = ':';
    rt.scratch.bytes[2] = '\\';

    // DOS writes the path behind the backslash, at most 63 bytes and a zero.
    const FarPtr answer = scratch_at(rt, 3);
    Regs r{};
    r.ax = 0x4700;
    r.dx = static_cast<std::uint8_t>(letter - 64);
    r.ds = answer.seg;
    r.si = answer.off;
    const ErrorCode error = dos_call(rt, r);
    if (error != 0) raise_error(rt, error);

    std::uint16_t end = 3;
    while (end < ScratchBuffer::text_size && rt.scratch.bytes[end] != 0) ++end;
    return str_from_bytes(rt, end, rt.scratch.bytes);
}

void dir_change_drive(Runtime& rt, StrValue drive) {
    const DosName name = dos_name_from_str(rt, drive);
    if (name.length == 0) raise_error(rt, kErrorArgument);
    // Every byte that is no letter gives 26 or more, a byte below "A" 191 or more.
    const auto number = static_cast<std::uint8_t>(rt.scratch.bytes[0] - 'A');
    Regs r{};
    r.ax = 0x0E00;
    r.dx = number;
    const ErrorCode error = dos_call(rt, r);
    if (error != 0) raise_error(rt, error);
    // DOS answers the count of logical drives whether it selected the drive or not;
    // a drive it could not select has changed nothing.
    if (number >= r.al()) raise_error(rt, kErrorArgument);
}

void dir_change(Runtime& rt, StrValue path) { path_call(rt, path, 0x3B); }
void dir_make(Runtime& rt, StrValue path) { path_call(rt, path, 0x39); }
void dir_remove(Runtime& rt, StrValue path) { path_call(rt, path, 0x3A); }

}  // namespace zum
