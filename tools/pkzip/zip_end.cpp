// Finding the end of central directory record of a ZIP archive: the candidates a
// reader scanning back from the end would consider, the one that checks out best, and
// whether anything but padding follows its comment.
#include "zip_end.h"

#include "file_io.h"
#include "little_endian.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace zum::pkzip {
namespace {

constexpr std::uint64_t kLocatorSize = 20;
constexpr std::uint64_t kZip64RecordFixed = 56;
constexpr std::uint64_t kCdHeaderFixed = 46;
// A central directory larger than this is checked by its first signature
// only; walking it would cost more than the whole stamp.
constexpr std::uint64_t kCdWalkLimit = 64u << 20;

const unsigned char kSigCd[4] = {'P', 'K', 1, 2};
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

// Tries a ZIP64 end record at pos; it must end right where the locator starts.
std::optional<Geometry> zip64_record_at(int fd, std::uint64_t pos, std::uint64_t locator_pos) {
    unsigned char z[kZip64RecordFixed];
    if (pos + kZip64RecordFixed > locator_pos || !read_exactly(fd, pos, z, sizeof z)) return std::nullopt;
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
std::optional<Geometry> zip64_geometry(int fd, std::uint64_t pos) {
    unsigned char loc[kLocatorSize];
    if (pos < kLocatorSize || !read_exactly(fd, pos - kLocatorSize, loc, sizeof loc) || !is_sig(loc, kSigLocator))
        return std::nullopt;
    std::uint64_t locator_pos = pos - kLocatorSize;
    if (auto g = zip64_record_at(fd, read_le64(loc + 8), locator_pos)) return g;
    if (locator_pos >= kZip64RecordFixed) return zip64_record_at(fd, locator_pos - kZip64RecordFixed, locator_pos);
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

// Walks the directory header by header: the count and the total size must
// both match, which a record copied into a comment will not manage.
bool cd_walks(const std::vector<unsigned char>& cd, std::uint64_t entries) {
    std::uint64_t off = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (cd.size() - off < kCdHeaderFixed || !is_sig(cd.data() + off, kSigCd)) return false;
        const unsigned char* h = cd.data() + off;
        off += kCdHeaderFixed + read_le16(h + 28) + read_le16(h + 30) + read_le16(h + 32);
        if (off > cd.size()) return false;
    }
    return off == cd.size();
}

// True when the geometry leads to a central directory that checks out.  The
// directory must end where the end record (or ZIP64 record) starts; any gap
// between recorded and actual offset is data prepended to the archive, as a
// self-extractor has.
bool cd_checks_out(int fd, const Geometry& g) {
    if (g.cd_disk != g.disk || g.cd_size > g.cd_end || g.cd_offset > g.cd_end - g.cd_size) return false;
    std::uint64_t start = g.cd_end - g.cd_size;
    if (g.entries_here == 0)
        // Nothing to check an empty directory against, so only an exact
        // offset counts; a shifted empty record is too easy to fake.
        return g.cd_size == 0 && start == g.cd_offset;
    if (g.cd_size > kCdWalkLimit) {
        unsigned char s[4];
        return read_exactly(fd, start, s, 4) && is_sig(s, kSigCd);
    }
    std::vector<unsigned char> cd(g.cd_size);
    return read_exactly(fd, start, cd.data(), cd.size()) && cd_walks(cd, g.entries_here);
}

// 0: does not check out; 1: ends exactly at the end of the file; 2: its
// central directory checks out; 3: both.
int score_candidate(int fd, const unsigned char* rec, std::uint64_t pos, std::uint64_t file_size) {
    int score = pos + kEndRecordSize + read_le16(rec + 20) == file_size ? 1 : 0;
    std::optional<Geometry> g;
    if (needs_zip64(rec)) g = zip64_geometry(fd, pos);
    if (!g) g = plain_geometry(rec, pos);
    if (cd_checks_out(fd, *g)) score += 2;
    return score;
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

Found find_end_record(int fd, std::uint64_t file_size, EndRecord& out) {
    if (file_size == 0) return Found::empty_file;
    // The record and its comment lie in the last 22 + 65535 bytes.
    std::uint64_t tail_len = std::min(file_size, kEndRecordSize + kMaxCommentSize);
    std::uint64_t tail_start = file_size - tail_len;
    std::vector<unsigned char> tail(tail_len);
    if (!read_exactly(fd, tail_start, tail.data(), tail_len)) return Found::read_error;

    bool saw_record = false;
    bool saw_cut_record = false;
    int best_score = 0;
    std::uint64_t best_pos = 0;
    // Scanning from the end, a later candidate wins a tie.
    for (std::uint64_t i = tail_len >= 4 ? tail_len - 4 + 1 : 0; i-- > 0 && best_score < 3;) {
        if (!is_sig(tail.data() + i, kEndSignature)) continue;
        if (tail_len - i < kEndRecordSize) {
            saw_cut_record = true;  // no room for the rest of the record
            continue;
        }
        saw_record = true;
        int score = score_candidate(fd, tail.data() + i, tail_start + i, file_size);
        if (score > best_score) {
            best_score = score;
            best_pos = tail_start + i;
        }
    }
    if (best_score == 0) {
        if (saw_record) return Found::no_valid_record;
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
