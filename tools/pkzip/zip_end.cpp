// Finding the end of central directory record of a ZIP archive: the candidates a
// reader scanning back from the end would consider, the one that checks out best, and
// whether anything but padding follows its comment.
#include "zip_end.h"

#include "directory_walk.h"
#include "file_io.h"
#include "little_endian.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace zum::pkzip {
namespace {

constexpr std::uint64_t kLocatorSize = 20;
constexpr std::uint64_t kZip64RecordFixed = 56;
const unsigned char kSigLocal[4] = {'P', 'K', 3, 4};
const unsigned char kSigSplit[4] = {'P', 'K', 7, 8};
const unsigned char kSigLocator[4] = {'P', 'K', 6, 7};
const unsigned char kSigZip64End[4] = {'P', 'K', 6, 6};

bool is_sig(const unsigned char* p, const unsigned char* sig) { return std::memcmp(p, sig, 4) == 0; }

// Where the central directory must lie according to one end record.
struct Geometry {
    std::uint32_t disk = 0;
    std::uint32_t cd_disk = 0;
    std::uint64_t entries_here = 0;
    std::uint64_t cd_size = 0;
    std::uint64_t cd_offset = 0;  // as recorded, before any shift
    std::uint64_t cd_end = 0;     // where the directory must end in this file
};

bool needs_zip64(const unsigned char* rec) {
    return read_le16(rec + 4) == 0xFFFF || read_le16(rec + 6) == 0xFFFF || read_le16(rec + 8) == 0xFFFF ||
           read_le16(rec + 10) == 0xFFFF || read_le32(rec + 12) == 0xFFFFFFFF || read_le32(rec + 16) == 0xFFFFFFFF;
}

bool read_counted(int fd, std::uint64_t offset, unsigned char* data, std::uint64_t size, SearchCost& cost) {
    ++cost.reads;
    cost.bytes_read += size;
    return read_exactly(fd, offset, data, size);
}

// Tries a ZIP64 end record at pos; it must end right where the locator starts.
std::optional<Geometry> zip64_record_at(int fd, std::uint64_t pos, std::uint64_t locator_pos, SearchCost& cost) {
    unsigned char z[kZip64RecordFixed];
    if (pos + kZip64RecordFixed > locator_pos || !read_counted(fd, pos, z, sizeof z, cost)) return std::nullopt;
    if (!is_sig(z, kSigZip64End) || pos + 12 + read_le64(z + 4) != locator_pos) return std::nullopt;
    Geometry g;
    g.disk = read_le32(z + 16);
    g.cd_disk = read_le32(z + 20);
    g.entries_here = read_le64(z + 24);
    g.cd_size = read_le64(z + 40);
    g.cd_offset = read_le64(z + 48);
    g.cd_end = pos;
    return g;
}

// The ZIP64 locator sits right before the end record.  Data prepended to the
// archive moves the ZIP64 record away from its recorded offset, so the place
// right before the locator is tried as well.
std::optional<Geometry> zip64_geometry(int fd, std::uint64_t pos, SearchCost& cost) {
    unsigned char loc[kLocatorSize];
    if (pos < kLocatorSize || !read_counted(fd, pos - kLocatorSize, loc, sizeof loc, cost) || !is_sig(loc, kSigLocator))
        return std::nullopt;
    std::uint64_t locator_pos = pos - kLocatorSize;
    if (auto g = zip64_record_at(fd, read_le64(loc + 8), locator_pos, cost)) return g;
    if (locator_pos >= kZip64RecordFixed)
        return zip64_record_at(fd, locator_pos - kZip64RecordFixed, locator_pos, cost);
    return std::nullopt;
}

Geometry plain_geometry(const unsigned char* rec, std::uint64_t pos) {
    Geometry g;
    g.disk = read_le16(rec + 4);
    g.cd_disk = read_le16(rec + 6);
    g.entries_here = read_le16(rec + 8);
    g.cd_size = read_le32(rec + 12);
    g.cd_offset = read_le32(rec + 16);
    g.cd_end = pos;
    return g;
}

enum class Directory {
    fails,    // cannot check out, whatever the file holds
    empty,    // checks out: an empty directory just where the record says
    to_walk,  // checks out if the walk says so
};

// What the geometry claims of its central directory. The directory must end where
// the end record (or ZIP64 record) starts; any gap between recorded and actual offset
// is data prepended to the archive, as a self-extractor has.
Directory directory_claim(const Geometry& g, DirectoryClaim& claim) {
    if (g.cd_disk != g.disk || g.cd_size > g.cd_end || g.cd_offset > g.cd_end - g.cd_size) return Directory::fails;
    const std::uint64_t start = g.cd_end - g.cd_size;
    if (g.entries_here == 0)
        // Nothing to check an empty directory against, so only an exact
        // offset counts; a shifted empty record is too easy to fake.
        return g.cd_size == 0 && start == g.cd_offset ? Directory::empty : Directory::fails;
    // A larger directory is checked by its first signature only: walking it would cost
    // more than the whole stamp.
    claim = {start, g.cd_end, g.entries_here, g.cd_size > kWalkLimit};
    return Directory::to_walk;
}

// One end record signature with room for the record after it.
struct Candidate {
    std::uint64_t pos = 0;
    bool ends_file = false;         // the record and its comment end where the file ends
    bool directory_checks = false;  // its central directory checks out
    std::size_t claim = SIZE_MAX;   // its directory's walk, if it needs one
};

// The score of a candidate: 1 for ending where the file ends, 2 for its central
// directory, 3 for both.
int score_of(const Candidate& c) { return (c.ends_file ? 1 : 0) + (c.directory_checks ? 2 : 0); }

Candidate candidate_at(int fd, const unsigned char* rec, std::uint64_t pos, std::uint64_t file_size,
                       std::vector<DirectoryClaim>& claims, SearchCost& cost) {
    Candidate c;
    c.pos = pos;
    c.ends_file = pos + kEndRecordSize + read_le16(rec + 20) == file_size;
    std::optional<Geometry> g;
    if (needs_zip64(rec)) g = zip64_geometry(fd, pos, cost);
    if (!g) g = plain_geometry(rec, pos);
    DirectoryClaim claim;
    switch (directory_claim(*g, claim)) {
        case Directory::fails: break;
        case Directory::empty: c.directory_checks = true; break;
        case Directory::to_walk:
            c.claim = claims.size();
            claims.push_back(claim);
            break;
    }
    return c;
}

bool starts_like_archive(int fd, std::uint64_t file_size) {
    unsigned char head[4];
    if (file_size < 4 || !read_exactly(fd, 0, head, 4)) return false;
    return is_sig(head, kSigLocal) || is_sig(head, kSigSplit) || std::memcmp(head, "PK00", 4) == 0;
}

// How many bytes follow the comment as the length field gives it.
std::uint64_t bytes_after_comment(const EndRecord& rec) {
    const std::uint64_t comment_end = 2 + read_le16(rec.old_tail.data());
    return rec.old_tail.size() > comment_end ? rec.old_tail.size() - comment_end : 0;
}

// A transfer in fixed blocks fills the last one with zeros or with Ctrl-Z (1Ah); any
// other byte after the comment is data of a file that holds the archive.
bool is_padding(const Bytes& tail, std::uint64_t from) {
    return std::all_of(tail.begin() + static_cast<std::ptrdiff_t>(from), tail.end(),
                       [](unsigned char c) { return c == 0x00 || c == 0x1A; });
}

}  // namespace

bool holds_end_signature(const unsigned char* data, std::uint64_t size) {
    return std::search(data, data + size, kEndSignature, kEndSignature + 4) != data + size;
}

Found find_end_record(int fd, std::uint64_t file_size, EndRecord& out, SearchCost* cost) {
    SearchCost unused;
    SearchCost& spent = cost != nullptr ? *cost : unused;
    if (file_size == 0) return Found::empty_file;
    // The record and its comment lie in the last 22 + 65535 bytes.
    std::uint64_t tail_len = std::min(file_size, kEndRecordSize + kMaxCommentSize);
    std::uint64_t tail_start = file_size - tail_len;
    std::vector<unsigned char> tail(tail_len);
    if (!read_counted(fd, tail_start, tail.data(), tail_len, spent)) return Found::read_error;

    // Every candidate from the end back, and the directories they claim.
    bool saw_cut_record = false;
    std::vector<Candidate> candidates;
    std::vector<DirectoryClaim> claims;
    for (std::uint64_t i = tail_len >= 4 ? tail_len - 4 + 1 : 0; i-- > 0;) {
        if (!is_sig(tail.data() + i, kEndSignature)) continue;
        if (tail_len - i < kEndRecordSize) {
            saw_cut_record = true;  // no room for the rest of the record
            continue;
        }
        candidates.push_back(candidate_at(fd, tail.data() + i, tail_start + i, file_size, claims, spent));
    }
    spent.candidates = candidates.size();
    std::vector<bool> walked;
    if (walk_directories(fd, file_size, claims, walked, spent.walk) == Walked::costly) return Found::too_costly;

    // Scanning from the end, a later candidate wins a tie.
    int best_score = 0;
    std::uint64_t best_pos = 0;
    for (Candidate& c : candidates) {
        if (c.claim != SIZE_MAX) c.directory_checks = walked[c.claim];
        if (score_of(c) > best_score) {
            best_score = score_of(c);
            best_pos = c.pos;
        }
    }
    if (best_score == 0) {
        if (!candidates.empty()) return Found::no_valid_record;
        return saw_cut_record || starts_like_archive(fd, file_size) ? Found::truncated : Found::not_zip;
    }
    out.pos = best_pos;
    out.file_size = file_size;
    const unsigned char* record = tail.data() + (best_pos - tail_start);
    std::copy(record, record + kLengthFieldOffset, out.head.begin());
    out.old_tail.assign(record + kLengthFieldOffset, record + (tail.size() - (best_pos - tail_start)));
    out.trailing = bytes_after_comment(out);
    if (out.trailing > 0 && !is_padding(out.old_tail, out.old_tail.size() - out.trailing)) {
        return Found::more_than_archive;
    }
    return Found::record;
}

}  // namespace zum::pkzip
