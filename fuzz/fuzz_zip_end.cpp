// The archiver stand-in's reading of outside bytes, over any input: the search for the
// end record, the choice of a write order, the stamp, and the decoding of a journal.
// Nothing is read or written out of bounds; a stamp leaves every byte before the
// comment as it was and is found again by the same search; every state a cut-off
// write of the chosen order leaves holds no signature the archive did not hold and no
// length field past the end of the file; a journal decodes only to what encodes back
// to the same bytes.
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
// off after its first byte, its half and all but its last byte (but for a write of the
// length field within one sector, which lands whole).
void check_every_state(const zum::pkzip::RecordFields& fields, const Bytes& from, const Bytes& to,
                       std::uint64_t tail_start, const zum::pkzip::TailPlan& plan) {
    Bytes tail = from;
    for (const auto& window : plan) {
        for (const auto& step : window) {
            const std::uint64_t first = tail_start + step.offset;
            const bool whole = step.offset < 2 && first / zum::pkzip::kSectorSize ==
                                                      (first + step.bytes.size() - 1) / zum::pkzip::kSectorSize;
            if (step.kind == zum::pkzip::TailStep::Kind::write && !whole) {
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

void fuzz_stamp(const std::uint8_t* archive, std::size_t archive_size, const Bytes& comment) {
    const int fd = file_of(archive, archive_size);
    zum::pkzip::EndRecord record;
    const zum::pkzip::Found found = zum::pkzip::find_end_record(fd, archive_size, record);
    if (found == zum::pkzip::Found::record && !zum::pkzip::comment_forms_signature(comment) &&
        !zum::pkzip::record_forms_signature(record, comment)) {
        if (record.pos + zum::pkzip::kEndRecordSize > archive_size) std::abort();
        zum::pkzip::RecordFields fields{};
        std::copy(record.head.begin() + 4, record.head.end(), fields.begin());
        const Bytes new_tail = zum::pkzip::tail_for_comment(comment);
        const std::uint64_t tail_start = record.pos + zum::pkzip::kLengthFieldOffset;
        const auto plan = zum::pkzip::plan_tail_change(fields, record.old_tail, new_tail, record.old_tail, tail_start);
        if (plan) check_every_state(fields, record.old_tail, new_tail, tail_start, *plan);

        const Bytes before = contents(fd);
        const zum::pkzip::StampResult stamped = zum::pkzip::stamp_comment(fd, record, comment, nullptr);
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
