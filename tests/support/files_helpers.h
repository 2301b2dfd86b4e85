// Small helpers of the file, directory and search tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "hostpc/kernel/dos_files.h"
#include "tests/support/test_pc.h"

namespace zum::test {

// A field read and released, as the bytes it held.
inline std::string read_field(Runtime& rt, FileNumber number) {
    const StrValue v = file_read_field(rt, number);
    std::string s = bytes_of(rt, v);
    str_consume(rt, v);
    return s;
}

inline std::string current_dir(Runtime& rt) {
    const StrValue v = dir_current(rt, str_empty());
    std::string s = bytes_of(rt, v);
    str_consume(rt, v);
    return s;
}

inline std::string take(Runtime& rt, StrValue v) {
    std::string s = bytes_of(rt, v);
    str_consume(rt, v);
    return s;
}

// How often the program called an INT 21h function (AH, or AX for 44h and 4Bh).
inline long calls_of(TestPc& t, std::uint16_t function) {
    const auto& calls = t.pc().dos().calls();
    return std::count(calls.begin(), calls.end(), function);
}

// The read position of the file opened last.
inline int control_read_position(Runtime& rt) {
    return reinterpret_cast<const FileControl*>(rt.pc->memory(rt.files.head))->read_position;
}

}  // namespace zum::test
