// The program's environment block, walked entry by entry where DOS put it: finding
// an entry by its name and reading the yes-or-no options.
#include "runtime/environment.h"

#include "runtime/byte_copies.h"
#include "runtime/runtime.h"

namespace zum {

FarPtr env_find_entry(Runtime& rt, const char* name, std::uint16_t name_length,
                      bool (*accept)(std::uint8_t after_name)) {
    const std::uint16_t seg = rt.facts.env_seg;
    if (seg == 0) return FarPtr{0, 0};
    const std::uint8_t* block = rt.pc->memory(FarPtr{seg, 0});
    std::uint16_t at = 0;
    // Each entry ends with a zero byte; an empty entry ends the block. The block
    // lies within one segment.
    while (at < 0xFFF0 && block[at] != 0) {
        bool match = true;
        for (std::uint16_t i = 0; i < name_length && match; ++i) {
            match = block[at + i] == static_cast<std::uint8_t>(name[i]);
        }
        if (match && accept(block[at + name_length])) return FarPtr{seg, at};
        while (at < 0xFFF0 && block[at] != 0) ++at;
        ++at;
    }
    return FarPtr{0, 0};
}

namespace {

bool option_separator(std::uint8_t c) { return c == '=' || c == ' '; }

std::uint16_t text_length(const char* text) {
    std::uint16_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

EnvOption env_option(Runtime& rt, const char* name) {
    const std::uint16_t length = text_length(name);
    const FarPtr entry = env_find_entry(rt, name, length, option_separator);
    if (entry.seg == 0) return EnvOption::absent;
    const std::uint8_t decider = upper_ascii(rt.pc->memory(entry)[length + 1]);
    if (decider == 'T' || decider == 'Y') return EnvOption::yes;
    if (decider == 'F' || decider == 'N') return EnvOption::no;
    return EnvOption::absent;
}

}  // namespace zum
