// The archiver stand-in's search for the end of central directory record: scanning
// back from the end of the file as a careful reader does, and telling a plain archive
// (perhaps padded, perhaps behind a self-extractor) from a file that only holds one.
#pragma once

#include "directory_walk.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zum::pkzip {

using Bytes = std::vector<unsigned char>;

inline constexpr std::uint64_t kEndRecordSize = 22;
// Where the comment length field lies, counted from the record's signature.
inline constexpr std::uint64_t kLengthFieldOffset = 20;
inline constexpr std::uint64_t kMaxCommentSize = 65535;
// The end record's signature, "PK\5\6".
inline constexpr unsigned char kEndSignature[4] = {'P', 'K', 5, 6};

enum class Found {
    record,             // a record that checks out
    empty_file,         // 0 bytes
    not_zip,            // no trace of a ZIP archive
    truncated,          // starts like an archive but its end record is missing or cut
    no_valid_record,    // end record signatures, none of which checks out
    more_than_archive,  // bytes other than padding follow the record's comment
    too_costly,         // the candidates claim more central directory than an archive needs checked
    read_error,         // errno tells why
};

struct EndRecord {
    std::uint64_t pos = 0;  // offset of the PK\5\6 signature
    std::uint64_t file_size = 0;
    // The record from its signature up to the length field, which a stamp never changes.
    std::array<unsigned char, kLengthFieldOffset> head{};
    // The bytes from the length field (pos + 20) to the end of the file, as they were.
    Bytes old_tail;
    // Bytes past the comment as its length field gives it (0 when the length runs to
    // or past the end of the file); for more_than_archive, the ones that are not padding.
    std::uint64_t trailing = 0;
};

// What a search read, for the fuzz target's check of its bounds.
struct SearchCost {
    std::uint64_t candidates = 0;  // end record signatures with room for a record
    std::uint64_t bytes_read = 0;  // the tail, and the ZIP64 locator and records of each candidate
    std::uint64_t reads = 0;
    WalkCost walk;  // the walks of the central directories they claim
};

// Scans back from the end of the file like a careful reader and keeps the candidate
// that checks out best. When bytes other than padding (00h, 1Ah) follow that record's
// comment, the file is more than an archive (a document or container that holds one,
// whose tail a stamp would cut): more_than_archive, with out filled in.
//
// Its cost is bounded whatever the tail holds: it reads the tail, at most 132 bytes
// more for each candidate (its ZIP64 locator and records), and the directories the
// candidates claim forward in one pass, each byte about once and at most
// kWalkBudgetBytes in all (more is too_costly: no archive needs that), taking apart at
// most one header per offset.
Found find_end_record(int fd, std::uint64_t file_size, EndRecord& out, SearchCost* cost = nullptr);

// True when the bytes hold the end record signature PK\5\6.
bool holds_end_signature(const unsigned char* data, std::uint64_t size);

}  // namespace zum::pkzip
