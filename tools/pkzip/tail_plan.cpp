// The write orders the stand-in chooses between for a change of an archive's tail, and
// the check of every state a crash can leave between two syncs (see tail_plan.h).
//
// Why the orders look as they do:
//   - A growing tail extends the file before its length field may claim the new bytes:
//     the comment first, a sync, then the length field.
//   - A shrinking (or equal) tail keeps the file's size until the length field no
//     longer claims the bytes past the new end: comment and length field, a sync, then
//     the truncation. The bytes still past the new comment read as junk after it,
//     which readers skip, and the rollback journal makes the comment whole again.
//   - The length field and the comment's first bytes can spell the signature together
//     (an old length of 19,280 reads "PK"; a new comment may begin 05h 06h), and old
//     and new comment bytes can spell it where they meet at any point a write was cut
//     off. When the plain order could hold such a state, the length field or the
//     comment's first three bytes go in a window of their own, and failing that the old
//     comment is first overwritten with zeros (which the signature does not contain),
//     each at the cost of a sync.
#include "tail_plan.h"

#include "little_endian.h"

#include <algorithm>

namespace zum::pkzip {
namespace {

constexpr const unsigned char (&kSignature)[4] = kEndSignature;
// The fixed fields lie at tail offsets -16 to -1.
constexpr std::int64_t kFieldCount = static_cast<std::int64_t>(kLengthFieldOffset - 4);
// The comment's bytes that can spell the signature together with the length field.
constexpr std::uint64_t kCommentHead = 2 + 3;

std::uint16_t length_of(const Bytes& tail) { return read_le16(tail.data()); }

// Bit i set: the byte is the signature's byte i.
std::uint8_t signature_bits(unsigned char c) {
    std::uint8_t bits = 0;
    for (int i = 0; i < 4; ++i)
        if (c == kSignature[i]) bits = static_cast<std::uint8_t>(bits | 1u << i);
    return bits;
}

TailStep write_step(std::uint64_t offset, Bytes bytes, const char* what) {
    TailStep step;
    step.offset = offset;
    step.bytes = std::move(bytes);
    step.what = what;
    return step;
}

void apply(Bytes& tail, const TailStep& step) {
    if (step.kind == TailStep::Kind::truncate) {
        tail.resize(step.size, 0);
        return;
    }
    if (step.offset + step.bytes.size() > tail.size()) tail.resize(step.offset + step.bytes.size(), 0);
    std::copy(step.bytes.begin(), step.bytes.end(), tail.begin() + static_cast<std::ptrdiff_t>(step.offset));
}

// Where the tail (with the fields before it) holds the signature, by tail offset + 16.
std::vector<bool> signature_positions(const RecordFields& fields, const Bytes& tail) {
    Bytes all(fields.begin(), fields.end());
    all.insert(all.end(), tail.begin(), tail.end());
    std::vector<bool> at(all.size(), false);
    for (std::size_t p = 0; p + 4 <= all.size(); ++p) at[p] = std::equal(kSignature, kSignature + 4, &all[p]);
    return at;
}

struct Limits {
    const RecordFields& fields;
    std::vector<bool> own_signatures;  // of the original tail
    // The tail before or after already has a length field that runs past its end;
    // the states between are no worse.
    bool past_end_either_way;
};

bool length_fits(const Limits& limits, std::uint16_t length, std::uint64_t size) {
    return 2u + length <= size || limits.past_end_either_way;
}

bool signature_possible(const Limits& limits, const std::vector<std::uint8_t>& bits, std::int64_t p) {
    for (std::int64_t i = 0; i < 4; ++i) {
        const std::int64_t at = p + i;
        const bool may = at < 0 ? limits.fields[static_cast<std::size_t>(kFieldCount + at)] == kSignature[i]
                                : (bits[static_cast<std::size_t>(at)] >> i & 1) != 0;
        if (!may) return false;
    }
    return true;
}

// Every state between the window's start and its sync: tail is the state at its start
// and becomes the state at its end.
bool window_is_safe(const Limits& limits, Bytes& tail, const TailWindow& window) {
    std::vector<std::uint8_t> bits(tail.size());
    std::transform(tail.begin(), tail.end(), bits.begin(), signature_bits);
    std::vector<std::uint16_t> lengths = {length_of(tail)};
    std::vector<std::uint64_t> sizes = {tail.size()};
    for (const TailStep& step : window) {
        apply(tail, step);
        if (tail.size() > bits.size()) bits.resize(tail.size(), 0);
        if (step.kind == TailStep::Kind::write) {
            for (std::uint64_t t = step.offset; t < step.offset + step.bytes.size(); ++t)
                bits[t] = static_cast<std::uint8_t>(bits[t] | signature_bits(tail[t]));
        }
        lengths.push_back(length_of(tail));
        sizes.push_back(tail.size());
    }
    for (std::int64_t p = -kFieldCount; p + 4 <= static_cast<std::int64_t>(bits.size()); ++p) {
        const auto own = static_cast<std::size_t>(p + kFieldCount);
        const bool original = own < limits.own_signatures.size() && limits.own_signatures[own];
        if (!original && signature_possible(limits, bits, p)) return false;
    }
    for (std::uint16_t length : lengths)
        for (std::uint64_t size : sizes)
            if (!length_fits(limits, length, size)) return false;
    return true;
}

// The bytes of `to` from offset `first` up to `end`, unless `from` holds them already.
void add_comment_part(TailWindow& window, const Bytes& from, const Bytes& to, std::uint64_t first, std::uint64_t end,
                      const char* what) {
    end = std::min<std::uint64_t>(end, to.size());
    if (end <= first) return;
    const auto b = to.begin() + static_cast<std::ptrdiff_t>(first);
    const auto e = to.begin() + static_cast<std::ptrdiff_t>(end);
    if (end <= from.size() && std::equal(b, e, from.begin() + static_cast<std::ptrdiff_t>(first))) return;
    window.push_back(write_step(first, Bytes(b, e), what));
}

// Byte by byte, in the order that keeps every value in between within the file: the
// low byte first when the length grows, the high byte first when it shrinks.
void add_length(TailWindow& window, const Bytes& from, const Bytes& to) {
    const bool grows = length_of(to) >= length_of(from);
    for (std::uint64_t i : grows ? std::array<std::uint64_t, 2>{0, 1} : std::array<std::uint64_t, 2>{1, 0}) {
        if (from[i] != to[i])
            window.push_back(
                write_step(i, Bytes{to[i]}, i == 0 ? "the length field's low byte" : "the length field's high byte"));
    }
}

void add_truncation(TailWindow& window, const Bytes& from, const Bytes& to) {
    if (to.size() >= from.size()) return;
    TailStep step;
    step.kind = TailStep::Kind::truncate;
    step.size = to.size();
    step.what = "the file's new end";
    window.push_back(step);
}

void add_zeros(TailWindow& window, const Bytes& from) {
    if (from.size() <= 2 || std::all_of(from.begin() + 2, from.end(), [](unsigned char c) { return c == 0; })) return;
    window.push_back(write_step(2, Bytes(from.size() - 2, 0), "zeros over the old comment"));
}

// The orders without zeros, fewest syncs first.
std::vector<TailPlan> plain_plans(const Bytes& from, const Bytes& to) {
    TailWindow comment, comment_rest, comment_head, length, end;
    add_comment_part(comment, from, to, 2, to.size(), "the comment");
    add_comment_part(comment_rest, from, to, kCommentHead, to.size(), "the comment from its fourth byte");
    add_comment_part(comment_head, from, to, 2, kCommentHead, "the comment's first three bytes");
    add_length(length, from, to);
    add_truncation(end, from, to);
    TailWindow comment_and_length = comment;
    comment_and_length.insert(comment_and_length.end(), length.begin(), length.end());
    if (to.size() > from.size()) return {{comment, length}, {comment_rest, length, comment_head}};
    return {{comment_and_length, end},
            {comment, length, end},
            {length, comment, end},
            {comment_rest, length, comment_head, end}};
}

// The plain orders, then each of them after a window that overwrites the old comment
// with zeros.
std::vector<TailPlan> candidate_plans(const Bytes& from, const Bytes& to) {
    std::vector<TailPlan> plans = plain_plans(from, to);
    TailWindow zeros;
    add_zeros(zeros, from);
    if (!zeros.empty()) {
        for (TailPlan& after_zeros : plain_plans(apply_steps(from, zeros), to)) {
            after_zeros.insert(after_zeros.begin(), zeros);
            plans.push_back(std::move(after_zeros));
        }
    }
    for (TailPlan& plan : plans)
        plan.erase(std::remove_if(plan.begin(), plan.end(), [](const TailWindow& w) { return w.empty(); }), plan.end());
    return plans;
}

}  // namespace

Bytes tail_for_comment(const Bytes& comment) {
    // Sized first and filled: GCC 12 takes an insert after a two-byte start for a
    // write past its end (-Warray-bounds).
    Bytes tail(2 + comment.size());
    tail[0] = static_cast<unsigned char>(comment.size() & 0xFF);
    tail[1] = static_cast<unsigned char>(comment.size() >> 8);
    std::copy(comment.begin(), comment.end(), tail.begin() + 2);
    return tail;
}

Bytes apply_steps(Bytes tail, const TailWindow& steps) {
    for (const TailStep& step : steps) apply(tail, step);
    return tail;
}

bool plan_is_safe(const RecordFields& fields, const Bytes& from, const Bytes& to, const Bytes& original,
                  const TailPlan& plan) {
    if (from.size() < 2 || to.size() < 2) return false;
    const Limits limits{fields, signature_positions(fields, original),
                        2u + length_of(from) > from.size() || 2u + length_of(to) > to.size()};
    Bytes tail = from;
    for (const TailWindow& window : plan)
        if (!window_is_safe(limits, tail, window)) return false;
    return tail == to;
}

std::optional<TailPlan> plan_tail_change(const RecordFields& fields, const Bytes& from, const Bytes& to,
                                         const Bytes& original) {
    if (from.size() < 2 || to.size() < 2) return std::nullopt;
    if (from == to) return TailPlan{};
    for (const TailPlan& plan : candidate_plans(from, to))
        if (plan_is_safe(fields, from, to, original, plan)) return plan;
    return std::nullopt;
}

}  // namespace zum::pkzip
