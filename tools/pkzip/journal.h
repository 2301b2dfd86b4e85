// The rollback journal of a stamp: a small hidden file beside the archive that holds
// the archive's identity and its tail before and after the stamp. It is written and
// synced before the archive is touched and removed once the stamp is whole; a run that
// finds one (an earlier run was cut short) first makes the archive whole again.
#pragma once

#include "zip_end.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zum::pkzip {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

struct Journal {
    FileIdentity archive;
    std::uint64_t record_pos = 0;
    std::array<unsigned char, kLengthFieldOffset> head{};  // the record up to its length field
    Bytes old_tail;                                        // from the length field to the old end
    Bytes new_tail;                                        // the same after the stamp
};

// The largest journal a stamp writes: two tails of a record with the longest comment
// and whatever followed it, and the fixed part.
inline constexpr std::uint64_t kMaxJournalSize = 2 * (kEndRecordSize + kMaxCommentSize) + 256;

Bytes journal_encode(const Journal& journal);

// None unless the bytes are a whole journal: its mark, consistent sizes and checksum.
std::optional<Journal> journal_decode(const unsigned char* data, std::uint64_t size);

// Beside the archive (the file a symbolic link leads to), named after it with a leading
// dot: the emulated DOS shows such a file as hidden, so no *.ZIP search delivers it.
std::string journal_path_for(const std::string& archive_path);

// Creates the journal (it must not exist), writes it and syncs it. On failure nothing is
// left behind and errno tells why.
bool journal_write(const std::string& path, const Journal& journal);

// Removes the journal. Its removal need not reach the disk: a journal found again
// whose archive already holds the new tail is only removed.
bool journal_remove(const std::string& path);

enum class Replay {
    nothing,      // no journal
    untouched,    // the archive still had its old tail; the journal is gone
    finished,     // the archive already had its new tail; the journal is gone
    rolled_back,  // a stamp cut short was undone; the journal is gone
    unfinished,   // a journal that was never completed (so the archive was never touched), removed
    foreign,      // a journal that does not match the archive as it is, removed unused
    in_the_way,   // something that is no journal has the journal's name; left alone
    failed,       // the journal could not be read or the undoing failed; errno tells why
};

// Looks for the archive's journal and acts on it; the caller holds the archive's lock.
Replay journal_replay(int fd, const FileIdentity& archive, const std::string& path);

}  // namespace zum::pkzip
