#include "stamp.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

// Order of the writes.  Every state between them must leave an archive that
// readers open with every member intact, and the length field must never claim
// more comment bytes than the file holds (readers warn or refuse then; a field
// claiming fewer bytes than follow is accepted by all common readers).
//
//   Growing comment:
//     1. write the part of the new comment that lies past the old end of the
//        file, at the old end.  This is the only step that allocates space, so
//        a full disk stops us here (or at the sync after step 2, where the
//        file system allocates late) and putting the old bytes back restores
//        the file exactly.  The old length field still matches the old comment.
//     2. write the rest of the new comment over the old comment; sync.  Steps
//        1 and 2 need no sync between them: whichever of the two reaches the
//        disk first, the old length field still describes a comment that ends
//        within the file, and the seam check below covers their junction.
//   Shrinking or equal comment:
//     1. write the new comment over the start of the old one; sync.  The old
//        length still fits inside the file.
//   Then:
//     3. write the new length field; sync.  Any bytes still past the new
//        comment read as junk after the record, which readers skip.
//     4. truncate to the end of the new comment; sync.
//
// Junk after an old record (or a length that ran past the end of the file) is
// treated as part of the old comment area: the new comment replaces everything
// from the comment's start to the end of the file, so the result ends exactly
// where its record says.

namespace pkzip {
namespace {

#ifdef PKZIP_FAULT_HOOK
// Test builds only.  PKZIP_FAULT_AFTER_WRITE=N ends the program right after
// the Nth write step; PKZIP_FAULT_TORN_WRITE=N makes the Nth step write only
// half of its bytes before ending, as a crash in the middle of it would.
long env_number(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::strtol(v, nullptr, 10) : -1;
}

long steps_done = 0;

void fault_before_step(int fd, const unsigned char* buf, std::uint64_t len, std::uint64_t off) {
    if (steps_done + 1 != env_number("PKZIP_FAULT_TORN_WRITE")) return;
    if (buf != nullptr && pwrite(fd, buf, len / 2, static_cast<off_t>(off)) < 0) _exit(98);
    _exit(99);
}

void fault_after_step() {
    if (++steps_done == env_number("PKZIP_FAULT_AFTER_WRITE")) _exit(99);
}
#else
void fault_before_step(int, const unsigned char*, std::uint64_t, std::uint64_t) {}
void fault_after_step() {}
#endif

bool write_all(int fd, const unsigned char* buf, std::uint64_t len, std::uint64_t off) {
    while (len > 0) {
        ssize_t n = pwrite(fd, buf, len, static_cast<off_t>(off));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        buf += n;
        off += static_cast<std::uint64_t>(n);
        len -= static_cast<std::uint64_t>(n);
    }
    return true;
}

bool write_step(int fd, const unsigned char* buf, std::uint64_t len, std::uint64_t off) {
    fault_before_step(fd, buf, len, off);
    if (!write_all(fd, buf, len, off)) return false;
    fault_after_step();
    return true;
}

bool truncate_step(int fd, std::uint64_t size) {
    fault_before_step(fd, nullptr, 0, 0);
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
    fault_after_step();
    return true;
}

// The data and the file's size reach the disk; the times need not, so the
// cheaper data sync serves every step.
bool sync_file(int fd) { return fdatasync(fd) == 0; }

// Between steps 1 and 2 of a growing comment the file holds the old comment
// area followed by the new tail; where they meet they could spell the
// signature.  Then the extension is written as zeros first, which cannot.
bool seam_forms_signature(const EndRecord& rec, const std::vector<unsigned char>& comment, std::uint64_t head_len) {
    std::vector<unsigned char> seam;
    std::uint64_t old_area = rec.old_tail.size() - 2;
    std::uint64_t from = old_area > 3 ? old_area - 3 : 0;
    seam.assign(rec.old_tail.begin() + static_cast<std::ptrdiff_t>(2 + from), rec.old_tail.end());
    std::uint64_t upto = std::min<std::uint64_t>(comment.size(), head_len + 3);
    seam.insert(seam.end(), comment.begin() + static_cast<std::ptrdiff_t>(head_len),
                comment.begin() + static_cast<std::ptrdiff_t>(upto));
    return holds_end_signature(seam.data(), seam.size());
}

bool grow_comment(int fd, const EndRecord& rec, const std::vector<unsigned char>& comment) {
    const std::uint64_t start = rec.pos + end_record_size;
    const std::uint64_t head_len = rec.file_size - start;
    const std::uint64_t tail_len = comment.size() - head_len;
    if (seam_forms_signature(rec, comment, head_len)) {
        std::vector<unsigned char> zeros(tail_len);
        return write_step(fd, zeros.data(), tail_len, rec.file_size) &&
               write_step(fd, comment.data(), comment.size(), start) && sync_file(fd);
    }
    if (!write_step(fd, comment.data() + head_len, tail_len, rec.file_size)) return false;
    return (head_len == 0 || write_step(fd, comment.data(), head_len, start)) && sync_file(fd);
}

bool overwrite_comment(int fd, const EndRecord& rec, const std::vector<unsigned char>& comment) {
    if (comment.empty()) return true;
    return write_step(fd, comment.data(), comment.size(), rec.pos + end_record_size) && sync_file(fd);
}

bool set_length_and_end(int fd, const EndRecord& rec, const std::vector<unsigned char>& comment) {
    const std::uint64_t new_end = rec.pos + end_record_size + comment.size();
    const unsigned char len[2] = {static_cast<unsigned char>(comment.size() & 0xFF),
                                  static_cast<unsigned char>(comment.size() >> 8)};
    if (!write_step(fd, len, 2, rec.pos + 20) || !sync_file(fd)) return false;
    if (new_end == rec.file_size) return true;
    return truncate_step(fd, new_end) && sync_file(fd);
}

// Puts back the bytes from the length field on and the old size.
bool restore(int fd, const EndRecord& rec) {
    return write_all(fd, rec.old_tail.data(), rec.old_tail.size(), rec.pos + 20) &&
           ftruncate(fd, static_cast<off_t>(rec.file_size)) == 0 && sync_file(fd);
}

}  // namespace

bool comment_forms_signature(const std::vector<unsigned char>& comment) {
    std::vector<unsigned char> after_record = {static_cast<unsigned char>(comment.size() & 0xFF),
                                               static_cast<unsigned char>(comment.size() >> 8)};
    after_record.insert(after_record.end(), comment.begin(), comment.end());
    return holds_end_signature(after_record.data(), after_record.size());
}

StampResult stamp_comment(int fd, const EndRecord& rec, const std::vector<unsigned char>& comment) {
    const std::uint64_t new_end = rec.pos + end_record_size + comment.size();
    bool ok = new_end > rec.file_size ? grow_comment(fd, rec, comment) : overwrite_comment(fd, rec, comment);
    ok = ok && set_length_and_end(fd, rec, comment);
    StampResult result;
    result.ok = ok;
    if (!ok) {
        result.error = errno;
        result.restored = restore(fd, rec);
    }
    return result;
}

bool record_forms_signature(int fd, const EndRecord& rec, const std::vector<unsigned char>& comment) {
    // The record's fields from the disk numbers to the directory offset: a
    // signature that starts there (or runs from them into the length field)
    // would become a record that ends at the new end of the file.
    std::vector<unsigned char> after_signature(16);
    if (pread(fd, after_signature.data(), after_signature.size(), static_cast<off_t>(rec.pos + 4)) != 16) return true;
    after_signature.push_back(static_cast<unsigned char>(comment.size() & 0xFF));
    after_signature.push_back(static_cast<unsigned char>(comment.size() >> 8));
    after_signature.insert(after_signature.end(), comment.begin(), comment.end());
    return holds_end_signature(after_signature.data(), after_signature.size());
}

}  // namespace pkzip
