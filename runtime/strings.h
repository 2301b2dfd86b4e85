// String values: the one text type of the system, kept in a string space of
// 32 KiB areas taken from the program's memory block.
#pragma once

#include <cstdint>

#include "runtime/types.h"

namespace zum {

// A value of 0 to 32,750 bytes. It names its bytes by far address; the empty value
// has no storage. A temporary is the result of an operation: the operation it is
// given to consumes it. A value read from a variable is no temporary.
struct StrValue {
    std::uint16_t seg;
    std::uint16_t off;
    std::uint16_t length;
    bool temporary;
};

// A string variable holds exactly one value; all zero bytes is the empty value.
struct StrVar {
    StrValue value;
};

// The driver's string constants: entries of a 16-bit little-endian length and its
// bytes, one after another; an entry is named by the offset of its length.
struct LiteralPool {
    const std::uint8_t* bytes;
    std::uint16_t size;
};

enum class Ordering : std::int8_t { less = -1, equal = 0, greater = 1 };

// An area holds its values one after another from its start, each behind a word:
// a value's length, or 8000h plus the size of storage released in its place.
struct StringArea {
    std::uint16_t seg;       // where the area lies; 0 when the slot holds no area
    std::uint16_t used;      // bytes handed out from the area's start
    std::uint16_t live;      // values in the area that are still in use
    std::uint16_t released;  // bytes below used that hold no value any more
};

struct StringSpace {
    static constexpr std::uint16_t max_length = 32750;
    static constexpr std::uint16_t max_live = 30719;
    static constexpr std::uint32_t area_size = 32768;
    static constexpr std::uint16_t area_paragraphs = 0x800;
    static constexpr std::uint16_t area_header = 16;  // the area's own bookkeeping
    static constexpr std::uint16_t value_header = 2;  // each value's length before it
    static constexpr int max_areas = 20;

    std::uint16_t first_seg;  // the first paragraph past the program's own data
    std::uint16_t end_seg;    // the first paragraph past the program's memory block
    std::uint16_t live_values;
    StringArea areas[max_areas];
};

constexpr StrValue str_empty() { return StrValue{0, 0, 0, false}; }

// Takes the memory between first_seg and end_seg for the string areas; no area is
// taken yet.
void str_space_init(Runtime& rt, std::uint16_t first_seg, std::uint16_t end_seg);
// Every value is gone: the areas are given back.
void str_space_empty(Runtime& rt);
// The first paragraph past the areas handed out so far.
std::uint16_t str_space_top(const Runtime& rt);

StrValue str_literal(Runtime& rt, const LiteralPool& pool, std::uint16_t entry);
StrValue str_from_bytes(Runtime& rt, std::uint32_t count, const std::uint8_t* bytes);
void str_assign(Runtime& rt, StrVar& variable, StrValue value);
StrValue str_concat(Runtime& rt, StrValue left, StrValue right);
Ordering str_compare(Runtime& rt, StrValue left, StrValue right);
StrValue str_left(Runtime& rt, StrValue value, std::int16_t count);

// A variable's value as an operand: read where it lies, never consumed.
inline StrValue str_var(const StrVar& variable) {
    StrValue v = variable.value;
    v.temporary = false;
    return v;
}

// The bytes of a value, valid until the value is released.
const std::uint8_t* str_bytes(Runtime& rt, StrValue value);
// Done with an operand: a temporary is released, a variable's value stays.
void str_consume(Runtime& rt, StrValue value);

// Raw storage of the string space for the run time's own records (open files):
// counts as one value. Gives the far address of size bytes, or raises
// kErrorOutOfMemory or kErrorTooManyValues.
FarPtr str_alloc_record(Runtime& rt, std::uint16_t size);
void str_release_record(Runtime& rt, FarPtr record);

}  // namespace zum
