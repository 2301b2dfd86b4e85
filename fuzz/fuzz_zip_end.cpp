// The archiver stand-in's reading of outside bytes, over any input: the search for the
// end record, the choice of a write order, the stamp, and the decoding of a journal.
// Nothing is read or written out of bounds; the search finds what a plain search that
// walks each candidate's directory on its own finds, and stays within its bounds of
// cost (zip_end.h) however many false records the tail holds; a stamp leaves every
// byte before the comment as it was and is found again by the same search; every state
// a cut-off write of the chosen order leaves holds no signature the archive did not
// hold and no length field past the end of the file; a journal decodes only to what
// encodes back to the same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "journal.h"
#include "stamp.h"
#include "tail_plan.h"
#include "zip_end.h"

namespace {

using zum::pkzip::Bytes;

int file_of(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("archive", 0);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

Bytes contents(int fd) {
    const off_t size = ::lseek(fd, 0, SEEK_END);
    Bytes bytes(static_cast<std::size_t>(size));
    if (size > 0 && ::pread(fd, bytes.data(), bytes.size(), 0) != size) std::abort();
    return bytes;
}

// Where the fields and the tail hold the signature.
std::vector<std::size_t> signatures(const zum::pkzip::RecordFields& fields, const Bytes& tail) {
    Bytes all(fields.begin(), fields.end());
    all.insert(all.end(), tail.begin(), tail.end());
    std::vector<std::size_t> at;
    for (std::size_t p = 0; p + 4 <= all.size(); ++p)
        if (std::memcmp(&all[p], "PK\x05\x06", 4) == 0) at.push_back(p);
    return at;
}

void check_state(const zum::pkzip::RecordFields& fields, const Bytes& original, const Bytes& to, const Bytes& state) {
    const std::vector<std::size_t> own = signatures(fields, original);
    for (std::size_t p : signatures(fields, state))
        if (std::find(own.begin(), own.end(), p) == own.end()) std::abort();
    const auto length = [](const Bytes& t) { return static_cast<std::size_t>(t[0] | t[1] << 8); };
    const auto runs_past = [&](const Bytes& t) { return 2 + length(t) > t.size(); };
    if (runs_past(state) && !runs_past(original) && !runs_past(to)) std::abort();
}

// Every state a kill leaves in the plan's order: after each step, and with a write cut
// off after its first byte, its half and all but its last byte.
void check_every_state(const zum::pkzip::RecordFields& fields, const Bytes& from, const Bytes& to,
                       const zum::pkzip::TailPlan& plan) {
    Bytes tail = from;
    for (const auto& window : plan) {
        for (const auto& step : window) {
            if (step.kind == zum::pkzip::TailStep::Kind::write) {
                for (std::size_t cut : {std::size_t{1}, step.bytes.size() / 2, step.bytes.size() - 1}) {
                    if (cut == 0 || cut >= step.bytes.size()) continue;
                    zum::pkzip::TailStep part = step;
                    part.bytes.resize(cut);
                    check_state(fields, from, to, zum::pkzip::apply_steps(tail, {part}));
                }
            }
            tail = zum::pkzip::apply_steps(tail, {step});
            check_state(fields, from, to, tail);
        }
    }
    if (tail != to) std::abort();
}

// The search as a reader that walks every candidate's directory on its own would make
// it, over the bytes in memory: the candidate that checks out best, a later one winning
// a tie. What it finds, and where.
struct Plain {
    zum::pkzip::Found found;
    std::uint64_t pos = 0;
};

std::uint64_t le(const std::uint8_t* p, int size) {
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

bool sig_at(const std::uint8_t* data, std::size_t size, std::uint64_t at, char kind_1, char kind_2) {
    return at <= size && size - at >= 4 && data[at] == 'P' && data[at + 1] == 'K' && data[at + 2] == kind_1 &&
           data[at + 3] == kind_2;
}

bool plain_walk(const std::uint8_t* data, std::size_t size, std::uint64_t start, std::uint64_t end,
                std::uint64_t entries) {
    if (entries == 0 || end > size) return false;
    if (end - start > (64u << 20)) return sig_at(data, size, start, 1, 2);
    std::uint64_t at = start;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (end - at < 46 || !sig_at(data, size, at, 1, 2)) return false;
        at += 46 + le(data + at + 28, 2) + le(data + at + 30, 2) + le(data + at + 32, 2);
        if (at > end) return false;
    }
    return at == end;
}

// disk, directory's disk, entries, size, offset and where it must end.
bool plain_directory(const std::uint8_t* data, std::size_t size, std::uint64_t disk, std::uint64_t cd_disk,
                     std::uint64_t entries, std::uint64_t cd_size, std::uint64_t cd_offset, std::uint64_t cd_end) {
    if (cd_disk != disk || cd_size > cd_end || cd_offset > cd_end - cd_size) return false;
    if (entries == 0) return cd_size == 0 && cd_end - cd_size == cd_offset;
    return plain_walk(data, size, cd_end - cd_size, cd_end, entries);
}

// The ZIP64 record at `at`, which ends where the locator starts.
bool plain_zip64_directory(const std::uint8_t* data, std::size_t size, std::uint64_t at) {
    return plain_directory(data, size, le(data + at + 16, 4), le(data + at + 20, 4), le(data + at + 24, 8),
                           le(data + at + 40, 8), le(data + at + 48, 8), at);
}

bool zip64_record_ends_at(const std::uint8_t* data, std::size_t size, std::uint64_t at, std::uint64_t locator) {
    return at + 56 <= locator && sig_at(data, size, at, 6, 6) && at + 12 + le(data + at + 4, 8) == locator;
}

int plain_score(const std::uint8_t* data, std::size_t size, std::uint64_t pos) {
    const std::uint8_t* r = data + pos;
    int score = pos + 22 + le(r + 20, 2) == size ? 1 : 0;
    const bool zip64 = le(r + 4, 2) == 0xFFFF || le(r + 6, 2) == 0xFFFF || le(r + 8, 2) == 0xFFFF ||
                       le(r + 10, 2) == 0xFFFF || le(r + 12, 4) == 0xFFFFFFFF || le(r + 16, 4) == 0xFFFFFFFF;
    if (zip64 && pos >= 20 && sig_at(data, size, pos - 20, 6, 7)) {
        // The ZIP64 record where the locator says, else right before the locator; a
        // record found settles the directory's question.
        const std::uint64_t locator = pos - 20;
        const std::uint64_t recorded = le(data + locator + 8, 8);
        const bool there = zip64_record_ends_at(data, size, recorded, locator);
        if (there || (locator >= 56 && zip64_record_ends_at(data, size, locator - 56, locator)))
            return score + (plain_zip64_directory(data, size, there ? recorded : locator - 56) ? 2 : 0);
    }
    return score +
           (plain_directory(data, size, le(r + 4, 2), le(r + 6, 2), le(r + 8, 2), le(r + 12, 4), le(r + 16, 4), pos)
                ? 2
                : 0);
}

Plain plain_search(const std::uint8_t* data, std::size_t size) {
    using zum::pkzip::Found;
    if (size == 0) return {Found::empty_file};
    const std::size_t tail_start = size > 22 + 65535 ? size - 22 - 65535 : 0;
    bool saw_record = false, saw_cut = false;
    int best = 0;
    std::uint64_t best_pos = 0;
    for (std::size_t i = size >= 4 ? size - 3 : 0; i-- > tail_start;) {
        if (!sig_at(data, size, i, 5, 6)) continue;
        if (size - i < 22) {
            saw_cut = true;
            continue;
        }
        saw_record = true;
        const int score = plain_score(data, size, i);
        if (score > best) best = score, best_pos = i;
    }
    if (best == 0) {
        if (saw_record) return {Found::no_valid_record};
        const bool starts =
            sig_at(data, size, 0, 3, 4) || sig_at(data, size, 0, 7, 8) || sig_at(data, size, 0, '0', '0');
        return {saw_cut || starts ? Found::truncated : Found::not_zip};
    }
    const std::uint64_t comment_end = best_pos + 22 + le(data + best_pos + 20, 2);
    for (std::uint64_t t = comment_end; t < size; ++t)
        if (data[t] != 0 && data[t] != 0x1A) return {Found::more_than_archive, best_pos};
    return {Found::record, best_pos};
}

// The bounds of the search's cost for a file no larger than one chunk of its walks:
// the directories read in one piece, each header taken apart once.
void check_cost(const zum::pkzip::SearchCost& cost, std::size_t size) {
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 65535);
    if (cost.candidates > size / 4 + 1) std::abort();
    if (cost.bytes_read > tail + 132 * cost.candidates) std::abort();
    if (size <= zum::pkzip::kWalkChunk && cost.walk.bytes_read > size + 4 * cost.candidates) std::abort();
    if (cost.walk.headers > size / 4 + 1) std::abort();
}

void fuzz_stamp(const std::uint8_t* archive, std::size_t archive_size, const Bytes& comment) {
    const int fd = file_of(archive, archive_size);
    zum::pkzip::EndRecord record;
    zum::pkzip::SearchCost cost;
    const zum::pkzip::Found found = zum::pkzip::find_end_record(fd, archive_size, record, &cost);
    check_cost(cost, archive_size);
    const Plain plain = plain_search(archive, archive_size);
    if (found != plain.found) std::abort();
    if ((found == zum::pkzip::Found::record || found == zum::pkzip::Found::more_than_archive) &&
        record.pos != plain.pos)
        std::abort();
    if (found == zum::pkzip::Found::record && !zum::pkzip::comment_forms_signature(comment) &&
        !zum::pkzip::record_forms_signature(record, comment)) {
        if (record.pos + zum::pkzip::kEndRecordSize > archive_size) std::abort();
        zum::pkzip::RecordFields fields{};
        std::copy(record.head.begin() + 4, record.head.end(), fields.begin());
        const Bytes new_tail = zum::pkzip::tail_for_comment(comment);
        const auto plan = zum::pkzip::plan_tail_change(fields, record.old_tail, new_tail, record.old_tail);
        if (plan) check_every_state(fields, record.old_tail, new_tail, *plan);

        const Bytes before = contents(fd);
        const zum::pkzip::StampResult stamped = zum::pkzip::stamp_comment(fd, record, comment, {}, "");
        const Bytes after = contents(fd);
        if (stamped.outcome != zum::pkzip::Stamped::done) {
            if (after != before) std::abort();  // nothing written, or everything put back
        } else {
            const std::size_t kept = record.pos + 20;
            if (after.size() != kept + 2 + comment.size()) std::abort();
            if (std::memcmp(after.data(), before.data(), kept) != 0) std::abort();
            if (after[kept] != (comment.size() & 0xFF) || after[kept + 1] != (comment.size() >> 8)) std::abort();
            if (!comment.empty() && std::memcmp(after.data() + kept + 2, comment.data(), comment.size()) != 0) {
                std::abort();
            }
            zum::pkzip::EndRecord again;
            if (zum::pkzip::find_end_record(fd, after.size(), again) != zum::pkzip::Found::record) std::abort();
            if (again.pos != record.pos) std::abort();
        }
    }
    ::close(fd);
}

void fuzz_journal(const std::uint8_t* data, std::size_t size) {
    const auto journal = zum::pkzip::journal_decode(data, size);
    if (!journal) return;
    const Bytes again = zum::pkzip::journal_encode(*journal);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte tells how much of the end of the input is the new comment.
    const std::size_t comment_size = data[0] % 64 < size - 1 ? data[0] % 64 : size - 1;
    const std::uint8_t* archive = data + 1;
    const std::size_t archive_size = size - 1 - comment_size;
    const Bytes comment(archive + archive_size, archive + archive_size + comment_size);
    fuzz_stamp(archive, archive_size, comment);
    fuzz_journal(data + 1, size - 1);
    return 0;
}
