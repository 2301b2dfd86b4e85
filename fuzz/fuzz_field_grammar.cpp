// The field grammar of sequential input over any file contents: the file in drive
// C, read field by field until the read raises its error. No field is longer than
// a value may be, the fields never hold more bytes than the file, each read leaves
// exactly one more live value, and the run ends in the end-of-file error (or the
// field-too-long error), never in another or in a crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/files.h"
#include "runtime/strings.h"
#include "tests/support/test_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zum::test::TestPc t;
    t.drive_c.write("F.TXT", std::string(reinterpret_cast<const char*>(data), size));
    std::size_t delivered = 0;
    t.run([&](zum::Runtime& rt) {
        file_open_input(rt, zum::test::value_of(rt, "F.TXT"), 1);
        const std::uint16_t live_before = rt.strings.live_values;
        for (std::size_t reads = 0; reads <= size + 1; ++reads) {
            const zum::StrValue field = zum::file_read_field(rt, 1);
            if (field.length > zum::StringSpace::max_length) std::abort();
            if (rt.strings.live_values != live_before + (field.length == 0 ? 0 : 1)) std::abort();
            delivered += field.length;
            if (delivered > size) std::abort();
            zum::str_consume(rt, field);
            if (rt.strings.live_values != live_before) std::abort();
        }
        std::abort();  // every read takes at least one byte, or the end raises
    });
    const std::uint16_t error = t.error();
    if (error != zum::kErrorEndOfFile && error != zum::kErrorTooLong) std::abort();
    if (t.return_code() != 0) std::abort();
    return 0;
}
