// The scratch buffer's one copy routine: a string argument into the buffer.
#include "runtime/scratch.h"

#include "runtime/byte_copies.h"
#include "runtime/runtime.h"

namespace zum {

std::uint16_t scratch_from_str(Runtime& rt, StrValue value, std::uint16_t limit, Letters letters) {
    const std::uint16_t length = value.length < limit ? value.length : limit;
    const std::uint8_t* from = str_bytes(rt, value);
    for (std::uint16_t i = 0; i < length; ++i) {
        rt.scratch.bytes[i] = letters == Letters::upper_cased ? upper_ascii(from[i]) : from[i];
    }
    rt.scratch.bytes[length] = 0;
    str_consume(rt, value);
    return length;
}

}  // namespace zum
