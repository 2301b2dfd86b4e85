// The rollback journal: its file format, where it lies, and what the next run does with
// one it finds (see journal.h).
//
// Format, all numbers little-endian: the mark "PKZIPJ1\n"; device, inode and record
// offset (8 bytes each); the record's 20 bytes up to its length field; the old tail's
// size (4 bytes) and bytes; the new tail's size and bytes; a CRC-32 of everything
// before it. A journal cut short by a crash fails the checksum, and was never synced,
// so the archive was never touched.
#include "journal.h"

#include "fault.h"
#include "file_io.h"
#include "little_endian.h"
#include "tail_plan.h"
#include "tail_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace zum::pkzip {
namespace {

constexpr char kMark[8] = {'P', 'K', 'Z', 'I', 'P', 'J', '1', '\n'};
constexpr const char* kSuffix = ".pkzip-journal";
constexpr std::uint64_t kFixedPart = sizeof kMark + 3 * 8 + kLengthFieldOffset + 4 + 4 + 4;
constexpr std::uint64_t kMaxTail = kEndRecordSize + kMaxCommentSize;

std::uint32_t crc32(const unsigned char* data, std::uint64_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint64_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put(Bytes& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Reads the encoding front to back; any read past the end fails it.
struct Reader {
    const unsigned char* data;
    std::uint64_t size;
    std::uint64_t at = 0;
    bool ok = true;

    std::uint64_t number(int bytes) {
        if (!ok || size - at < static_cast<std::uint64_t>(bytes)) return ok = false, 0;
        const std::uint64_t v = read_le(data + at, bytes);
        at += static_cast<std::uint64_t>(bytes);
        return v;
    }
    const unsigned char* take(std::uint64_t n) {
        if (!ok || size - at < n) return ok = false, nullptr;
        at += n;
        return data + at - n;
    }
    Bytes tail() {
        const std::uint64_t n = number(4);
        if (n < 2 || n > kMaxTail) ok = false;
        const unsigned char* p = take(n);
        return p != nullptr ? Bytes(p, p + n) : Bytes();
    }
};

// The file's name as it lies in its folder, and the folder.
void split_path(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name too long to take the dot and the suffix is replaced by its hash.
std::string journal_name(const std::string& archive_name) {
    if (archive_name.size() + 1 + std::strlen(kSuffix) <= NAME_MAX) return "." + archive_name + kSuffix;
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : archive_name) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(".") + hex + kSuffix;
}

// Every byte of the tail as it is now is the old one, the new one or a zero (the only
// other value a stamp writes), its size lies between the two, and the record up to its
// length field is the one the journal names.
bool belongs_to(const Journal& journal, int fd, const Bytes& now) {
    const std::uint64_t low = std::min(journal.old_tail.size(), journal.new_tail.size());
    const std::uint64_t high = std::max(journal.old_tail.size(), journal.new_tail.size());
    if (now.size() < low || now.size() > high) return false;
    std::array<unsigned char, kLengthFieldOffset> head{};
    if (!read_exactly(fd, journal.record_pos, head.data(), head.size()) || head != journal.head) return false;
    for (std::uint64_t t = 0; t < now.size(); ++t) {
        const bool old_byte = t < journal.old_tail.size() && now[t] == journal.old_tail[t];
        const bool new_byte = t < journal.new_tail.size() && now[t] == journal.new_tail[t];
        if (!old_byte && !new_byte && now[t] != 0) return false;
    }
    return true;
}

// Reads the file at path if it is a journal-sized regular file.
Replay read_journal_file(const std::string& path, Bytes& data) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? Replay::nothing : errno == ELOOP ? Replay::in_the_way : Replay::failed;
    struct stat st {};
    Replay result = Replay::untouched;  // read
    if (fstat(fd, &st) != 0) {
        result = Replay::failed;
    } else if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxJournalSize ||
               st.st_uid != geteuid()) {
        // Only a journal this user wrote is replayed: in a folder that others fill, a
        // journal planted under an archive's name would otherwise choose its tail.
        result = Replay::in_the_way;
    } else {
        data.resize(static_cast<std::size_t>(st.st_size));
        if (!read_exactly(fd, 0, data.data(), data.size())) result = Replay::failed;
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    return result;
}

// Puts the old tail back over whatever mix of old and new the archive holds.
bool roll_back(int fd, const Journal& journal, const Bytes& now) {
    RecordFields fields{};
    std::copy(journal.head.begin() + 4, journal.head.end(), fields.begin());
    const auto plan = plan_tail_change(fields, now, journal.old_tail, journal.old_tail);
    if (!plan) {
        errno = EDEADLK;  // no safe order; the archive stays readable as it is
        return false;
    }
    return run_tail_plan(fd, journal.record_pos + kLengthFieldOffset, *plan);
}

}  // namespace

Bytes journal_encode(const Journal& journal) {
    Bytes out(kMark, kMark + sizeof kMark);
    put(out, journal.archive.device, 8);
    put(out, journal.archive.inode, 8);
    put(out, journal.record_pos, 8);
    out.insert(out.end(), journal.head.begin(), journal.head.end());
    put(out, journal.old_tail.size(), 4);
    out.insert(out.end(), journal.old_tail.begin(), journal.old_tail.end());
    put(out, journal.new_tail.size(), 4);
    out.insert(out.end(), journal.new_tail.begin(), journal.new_tail.end());
    put(out, crc32(out.data(), out.size()), 4);
    return out;
}

std::optional<Journal> journal_decode(const unsigned char* data, std::uint64_t size) {
    if (size < kFixedPart || std::memcmp(data, kMark, sizeof kMark) != 0) return std::nullopt;
    if (crc32(data, size - 4) != static_cast<std::uint32_t>(Reader{data + size - 4, 4}.number(4))) return std::nullopt;
    Reader in{data, size - 4};
    in.take(sizeof kMark);
    Journal journal;
    journal.archive.device = in.number(8);
    journal.archive.inode = in.number(8);
    journal.record_pos = in.number(8);
    if (const unsigned char* head = in.take(kLengthFieldOffset))
        std::copy(head, head + kLengthFieldOffset, journal.head.begin());
    journal.old_tail = in.tail();
    journal.new_tail = in.tail();
    if (!in.ok || in.at != in.size) return std::nullopt;
    return journal;
}

std::string journal_path_for(const std::string& archive_path) {
    std::string folder, name;
    split_path(archive_path, folder, name);
    return (folder == "/" ? "" : folder) + "/" + journal_name(name);
}

bool journal_write(const std::string& path, const Journal& journal) {
    const Bytes data = journal_encode(journal);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return false;
    fault_point("the journal's creation", "after");
    fault_torn_write(fd, data.data(), data.size(), 0, "the journal");
    bool ok = write_exactly(fd, 0, data.data(), data.size());
    if (ok) fault_point("the journal", "after");
    if (ok) fault_point("the journal's sync", "before");
    // A data sync serves: what it must make durable of a new file (its size and its
    // blocks) is committed together with its name on the file systems Linux journals
    // its metadata on (ext4, XFS, btrfs); a sync of the folder would cost a second
    // flush on every stamp.
    ok = ok && fdatasync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0 && ok) ok = false;
    if (!ok) {
        unlink(path.c_str());
        errno = saved;
        return false;
    }
    fault_point("the journal's sync", "after");
    return true;
}

bool journal_remove(const std::string& path) {
    fault_point("the journal's removal", "before");
    if (unlink(path.c_str()) != 0) return false;
    fault_point("the journal's removal", "after");
    return true;
}

Replay journal_replay(int fd, const FileIdentity& archive, const std::string& path) {
    Bytes data;
    if (const Replay read = read_journal_file(path, data); read != Replay::untouched) return read;
    const std::optional<Journal> journal = journal_decode(data.data(), data.size());
    if (!journal) return journal_remove(path) ? Replay::unfinished : Replay::failed;

    Bytes now;
    const std::uint64_t tail_start = journal->record_pos + kLengthFieldOffset;
    const bool same_file = journal->archive.device == archive.device && journal->archive.inode == archive.inode;
    if (!same_file || !read_tail(fd, tail_start, kMaxTail, now) || !belongs_to(*journal, fd, now))
        return journal_remove(path) ? Replay::foreign : Replay::failed;
    Replay outcome = Replay::rolled_back;
    if (now == journal->new_tail) {
        outcome = Replay::finished;
    } else if (now == journal->old_tail) {
        outcome = Replay::untouched;
    } else if (!roll_back(fd, *journal, now)) {
        return Replay::failed;
    }
    return journal_remove(path) ? outcome : Replay::failed;
}

}  // namespace zum::pkzip
