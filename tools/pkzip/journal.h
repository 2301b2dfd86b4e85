// The rollback journal of a stamp: a small hidden file beside the archive that holds
// what identifies the archive and its tail before and after the stamp. It is written
// and synced, and its folder synced so that its name is on the disk too, before the
// archive is touched, and removed once the stamp is whole; a run that finds one (an
// earlier run was cut short) first makes the archive whole again. It is made, read and
// removed only relative to the archive's folder (see containment.h).
#pragma once

#include "tools/pkzip/zip_end.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zum::pkzip {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// What identifies the archive a journal was made for in whatever file holds it (a copy,
// a backup restored): the bytes before its end record, which a stamp never changes.
struct ArchiveMark {
    std::uint64_t span = 0;  // how many bytes before the record it covers
    std::uint32_t crc = 0;   // their CRC-32
};

// The most a mark covers: the end of the central directory at least, all of a small one.
inline constexpr std::uint64_t kMarkSpan = 64 * 1024;

struct Journal {
    // 2 names the archive by its mark; 1, the first format, by the file's device and
    // inode (a journal left by an older stand-in is still replayed).
    int version = 2;
    ArchiveMark mark;   // version 2
    FileIdentity file;  // version 1
    std::uint64_t record_pos = 0;
    std::array<unsigned char, kLengthFieldOffset> head{};  // the record up to its length field
    Bytes old_tail;                                        // from the length field to the old end
    Bytes new_tail;                                        // the same after the stamp
};

// Where a journal lies: its name in the archive's folder.
struct JournalPlace {
    int folder = -1;
    std::string name;
};

// The largest journal a stamp writes: two tails of a record with the longest comment
// and whatever followed it, and the fixed part.
inline constexpr std::uint64_t kMaxJournalSize = 2 * (kEndRecordSize + kMaxCommentSize) + 256;

Bytes journal_encode(const Journal& journal);

// None unless the bytes are a whole journal: its mark, consistent sizes and checksum.
std::optional<Journal> journal_decode(const unsigned char* data, std::uint64_t size);

// The archive's mark for a record at record_pos: the CRC-32 of up to kMarkSpan bytes
// before it. False when they cannot be read (errno tells why).
bool archive_mark(int fd, std::uint64_t record_pos, ArchiveMark& mark);

// The journal's name for an archive of that name: the name with a leading dot (the
// emulated DOS shows such a file as hidden, so no *.ZIP search delivers it) and a suffix.
std::string journal_name_for(const std::string& archive_name);

// Creates the journal exclusively (it must not exist, and is never reached through a
// link), writes it, syncs it and then its folder. On failure nothing is left behind
// and errno tells why.
bool journal_write(const JournalPlace& place, const Journal& journal);

// Removes the journal. Its removal need not reach the disk: a journal found again
// whose archive already holds the new tail is only removed.
bool journal_remove(const JournalPlace& place);

enum class Replay {
    nothing,      // no journal
    untouched,    // the archive still had its old tail; the journal is gone
    finished,     // the archive already had its new tail; the journal is gone
    rolled_back,  // a stamp cut short was undone; the journal is gone
    unfinished,   // a journal that was never completed (so the archive was never touched), removed
    foreign,      // a journal that was not made for the archive as it is, removed unused
    cut_short,    // only looking: the archive holds a stamp cut short, which only a replay undoes
    in_the_way,   // something that is no journal of this user has the journal's name; left alone
    failed,       // the journal could not be read or the undoing failed; errno tells why
};

// Gives the archive open for writing (opened at the first call), or -1 with errno.
using OpenWriter = std::function<int()>;

// Looks for the archive's journal and, when `act`, acts on it: undoes a stamp cut short
// (writing through `writer`) and removes the journal. Without `act` it only looks:
// untouched, finished, unfinished and foreign then say what a replay would find, and
// nothing is written or removed. The caller holds the archive's lock.
Replay journal_replay(int fd, const JournalPlace& place, const OpenWriter& writer, bool act);

}  // namespace zum::pkzip
