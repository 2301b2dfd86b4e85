// String values in the string space: 32 KiB areas taken from the program's memory
// block as they are needed, each value behind its length; released storage serves
// the next value in place, and an area is used again from its start once its last
// value is gone.
#include "runtime/strings.h"

#include "runtime/byte_copies.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"

namespace zum {

namespace {

constexpr std::uint32_t kAreaCapacity = StringSpace::area_size - StringSpace::area_header;

std::uint16_t slot_seg(const StringSpace& s, int slot) {
    return static_cast<std::uint16_t>(s.first_seg + slot * StringSpace::area_paragraphs);
}

bool slot_fits_block(const StringSpace& s, int slot) {
    return std::uint32_t{slot_seg(s, slot)} + StringSpace::area_paragraphs <= s.end_seg;
}

int area_of(const StringSpace& s, std::uint16_t seg) {
    for (int i = 0; i < StringSpace::max_areas; ++i) {
        if (s.areas[i].seg == seg && seg != 0) return i;
    }
    return -1;
}

constexpr std::uint16_t kReleasedMark = 0x8000;

std::uint8_t* area_bytes(Runtime& rt, const StringArea& area, std::uint16_t off) {
    return rt.pc->memory(FarPtr{area.seg, off});
}

// A value's storage: its length word and its bytes, kept to an even size.
std::uint16_t block_size(std::uint16_t length) {
    return static_cast<std::uint16_t>(StringSpace::value_header + length + (length & 1u));
}

std::uint16_t area_end(const StringArea& area) {
    return static_cast<std::uint16_t>(StringSpace::area_header + area.used);
}

// The area's first bytes mirror its bookkeeping, as a DOS memory dump would show.
void write_area_header(Runtime& rt, const StringArea& area) {
    std::uint8_t* h = area_bytes(rt, area, 0);
    write_le16(h, area.used);
    write_le16(h + 2, area.live);
    write_le16(h + 4, area.released);
}

void mark_released(Runtime& rt, const StringArea& area, std::uint16_t off, std::uint16_t size) {
    write_le16(area_bytes(rt, area, off), static_cast<std::uint16_t>(kReleasedMark | size));
}

// The released storage that starts at off, joined with the released storage right
// after it, so that neighbours freed one by one serve a value as large as both.
std::uint16_t joined_hole(Runtime& rt, const StringArea& area, std::uint16_t off) {
    std::uint16_t size = read_le16(area_bytes(rt, area, off)) & ~kReleasedMark;
    const std::uint16_t end = area_end(area);
    while (off + size < end) {
        const std::uint16_t next = read_le16(area_bytes(rt, area, static_cast<std::uint16_t>(off + size)));
        if ((next & kReleasedMark) == 0) break;
        size = static_cast<std::uint16_t>(size + (next & ~kReleasedMark));
    }
    return size;
}

// Walks the area for released storage of at least need bytes and takes the first
// that fits, leaving what is over released. (Released storage always lies between
// values: what the used part ends in has gone back to the free tail.)
bool take_released(Runtime& rt, StringArea& area, std::uint16_t need, std::uint16_t& at_off) {
    std::uint16_t off = StringSpace::area_header;
    while (off < area_end(area)) {
        const std::uint16_t word = read_le16(area_bytes(rt, area, off));
        if ((word & kReleasedMark) == 0) {
            off = static_cast<std::uint16_t>(off + block_size(word));
            continue;
        }
        const std::uint16_t size = joined_hole(rt, area, off);
        mark_released(rt, area, off, size);
        if (size >= need) {
            if (size > need) mark_released(rt, area, static_cast<std::uint16_t>(off + need), size - need);
            area.released = static_cast<std::uint16_t>(area.released - need);
            at_off = off;
            return true;
        }
        off = static_cast<std::uint16_t>(off + size);
    }
    return false;
}

bool take_tail(StringArea& area, std::uint16_t need, std::uint16_t& at_off) {
    if (area.seg == 0 || kAreaCapacity - area.used < need) return false;
    at_off = area_end(area);
    area.used = static_cast<std::uint16_t>(area.used + need);
    return true;
}

// Looks for room in the areas taken (their free tails, then the storage released
// inside them), then takes a new area if the block has room.
bool find_room(Runtime& rt, std::uint16_t need, int& slot, std::uint16_t& at_off) {
    StringSpace& s = rt.strings;
    for (int i = 0; i < StringSpace::max_areas; ++i) {
        if (take_tail(s.areas[i], need, at_off)) return (slot = i, true);
    }
    for (int i = 0; i < StringSpace::max_areas; ++i) {
        StringArea& area = s.areas[i];
        if (area.seg == 0 || area.released == 0) continue;
        if (area.released >= need && take_released(rt, area, need, at_off)) return (slot = i, true);
        if (take_tail(area, need, at_off)) return (slot = i, true);
    }
    for (int i = 0; i < StringSpace::max_areas; ++i) {
        if (s.areas[i].seg == 0 && slot_fits_block(s, i)) {
            s.areas[i] = StringArea{slot_seg(s, i), 0, 0, 0};
            take_tail(s.areas[i], need, at_off);
            return (slot = i, true);
        }
    }
    return false;
}

// Storage for one non-empty value of size bytes; every check comes first.
FarPtr allocate(Runtime& rt, std::uint16_t size) {
    StringSpace& s = rt.strings;
    if (s.live_values >= StringSpace::max_live) raise_error(rt, kErrorTooManyValues);
    int slot = -1;
    std::uint16_t at_off = 0;
    // Storage that holds no value is never idle: released storage serves the next
    // value in place and an area whose last value goes is used again from its
    // start, so nothing is left to give back when memory runs out.
    if (!find_room(rt, block_size(size), slot, at_off)) raise_error(rt, kErrorOutOfMemory);
    StringArea& area = s.areas[slot];
    write_le16(area_bytes(rt, area, at_off), size);
    ++area.live;
    ++s.live_values;
    write_area_header(rt, area);
    return FarPtr{area.seg, static_cast<std::uint16_t>(at_off + StringSpace::value_header)};
}

// The value that ended the used part has gone: released storage that the used
// part now ends in goes back to the free tail too, so that the tail is all the room
// at the area's end and released storage always lies between values. A block is
// found only by walking from the area's start.
void give_back_released_end(Runtime& rt, StringArea& area) {
    std::uint16_t off = StringSpace::area_header;
    std::uint16_t run = 0;  // where the released storage that reaches off begins; 0 after a value
    while (off < area_end(area)) {
        const std::uint16_t word = read_le16(area_bytes(rt, area, off));
        const bool released = (word & kReleasedMark) != 0;
        if (!released) run = 0;
        if (released && run == 0) run = off;
        off = static_cast<std::uint16_t>(off + (released ? word & ~kReleasedMark : block_size(word)));
    }
    if (run == 0) return;
    area.released = static_cast<std::uint16_t>(area.released - (off - run));
    area.used = static_cast<std::uint16_t>(run - StringSpace::area_header);
}

void release(Runtime& rt, FarPtr at) {
    StringSpace& s = rt.strings;
    const int slot = area_of(s, at.seg);
    if (slot < 0 || s.areas[slot].live == 0) return;
    StringArea& area = s.areas[slot];
    const auto off = static_cast<std::uint16_t>(at.off - StringSpace::value_header);
    const std::uint16_t size = block_size(read_le16(area_bytes(rt, area, off)));
    --area.live;
    --s.live_values;
    if (area.live == 0) {
        area.used = 0;
        area.released = 0;
    } else if (off + size == area_end(area)) {
        area.used = static_cast<std::uint16_t>(area.used - size);
        if (area.released != 0) give_back_released_end(rt, area);
    } else {
        mark_released(rt, area, off, size);
        area.released = static_cast<std::uint16_t>(area.released + size);
    }
    write_area_header(rt, area);
}

StrValue make_value(Runtime& rt, std::uint16_t length) {
    if (length == 0) return StrValue{0, 0, 0, true};
    const FarPtr at = allocate(rt, length);
    return StrValue{at.seg, at.off, length, true};
}

std::uint8_t* value_bytes(Runtime& rt, StrValue v) { return rt.pc->memory(FarPtr{v.seg, v.off}); }

}  // namespace

void str_space_init(Runtime& rt, std::uint16_t first_seg, std::uint16_t end_seg) {
    rt.strings.first_seg = first_seg;
    rt.strings.end_seg = end_seg;
    str_space_empty(rt);
}

void str_space_empty(Runtime& rt) {
    rt.strings.live_values = 0;
    for (auto& area : rt.strings.areas) area = StringArea{0, 0, 0, 0};
}

std::uint16_t str_space_top(const Runtime& rt) {
    const StringSpace& s = rt.strings;
    std::uint16_t top = s.first_seg;
    for (const auto& area : s.areas) {
        if (area.seg != 0 && area.seg + StringSpace::area_paragraphs > top) {
            top = static_cast<std::uint16_t>(area.seg + StringSpace::area_paragraphs);
        }
    }
    return top;
}

const std::uint8_t* str_bytes(Runtime& rt, StrValue value) {
    if (value.length == 0) return nullptr;
    return value_bytes(rt, value);
}

void str_consume(Runtime& rt, StrValue value) {
    if (value.temporary && value.length != 0) release(rt, FarPtr{value.seg, value.off});
}

StrValue str_from_bytes(Runtime& rt, std::uint32_t count, const std::uint8_t* bytes) {
    if (count > StringSpace::max_length) raise_error(rt, kErrorTooLong);
    StrValue v = make_value(rt, static_cast<std::uint16_t>(count));
    if (count != 0) copy_bytes(value_bytes(rt, v), bytes, count);
    return v;
}

StrValue str_literal(Runtime& rt, const LiteralPool& pool, std::uint16_t entry) {
    const std::uint8_t* at = pool.bytes + entry;
    return str_from_bytes(rt, read_le16(at), at + 2);
}

void str_assign(Runtime& rt, StrVar& variable, StrValue value) {
    StrValue held = variable.value;
    if (value.temporary) {
        variable.value = value;
    } else {
        // A variable's value is copied, so no later change of one shows in the other.
        variable.value = str_from_bytes(rt, value.length, str_bytes(rt, value));
    }
    variable.value.temporary = false;
    held.temporary = true;
    str_consume(rt, held);
}

StrValue str_concat(Runtime& rt, StrValue left, StrValue right) {
    const std::uint32_t total = std::uint32_t{left.length} + right.length;
    if (total > StringSpace::max_length) raise_error(rt, kErrorTooLong);
    StrValue result = make_value(rt, static_cast<std::uint16_t>(total));
    if (total != 0) {
        std::uint8_t* to = value_bytes(rt, result);
        if (left.length) copy_bytes(to, str_bytes(rt, left), left.length);
        if (right.length) copy_bytes(to + left.length, str_bytes(rt, right), right.length);
    }
    str_consume(rt, left);
    str_consume(rt, right);
    return result;
}

Ordering str_compare(Runtime& rt, StrValue left, StrValue right) {
    const std::uint16_t k = left.length < right.length ? left.length : right.length;
    const std::uint8_t* l = str_bytes(rt, left);
    const std::uint8_t* r = str_bytes(rt, right);
    Ordering result = Ordering::equal;
    for (std::uint16_t i = 0; i < k && result == Ordering::equal; ++i) {
        if (l[i] != r[i]) result = l[i] > r[i] ? Ordering::greater : Ordering::less;
    }
    if (result == Ordering::equal && left.length != right.length) {
        result = left.length > right.length ? Ordering::greater : Ordering::less;
    }
    str_consume(rt, left);
    str_consume(rt, right);
    return result;
}

StrValue str_left(Runtime& rt, StrValue value, std::int16_t count) {
    if (count < 0) raise_error(rt, kErrorArgument);
    const auto n = static_cast<std::uint16_t>(count) < value.length ? static_cast<std::uint16_t>(count) : value.length;
    StrValue result = str_from_bytes(rt, n, str_bytes(rt, value));
    str_consume(rt, value);
    return result;
}

FarPtr str_alloc_record(Runtime& rt, std::uint16_t size) { return allocate(rt, size); }

void str_release_record(Runtime& rt, FarPtr record) { release(rt, record); }

}  // namespace zum
