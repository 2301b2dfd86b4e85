// The directory search: one matching name per call.
#pragma once

#include <cstdint>

#include "runtime/strings.h"
#include "runtime/types.h"

namespace zum {

// DOS's find record, in its published layout; the disk transfer area of a search.
struct FindRecord {
    std::uint8_t state[21];
    std::uint8_t attribute;
    std::uint8_t time[2];
    std::uint8_t date[2];
    std::uint8_t size[4];
    std::uint8_t name[13];
};
static_assert(sizeof(FindRecord) == 43);

struct SearchState {
    FindRecord record;
    bool active;
};

StrValue search_first(Runtime& rt, StrValue pattern, std::uint16_t attribute_mask);
StrValue search_next(Runtime& rt);

}  // namespace zum
