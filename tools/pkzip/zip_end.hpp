// Finding the end of central directory record of a ZIP archive.
#pragma once

#include <cstdint>
#include <vector>

namespace pkzip {

inline constexpr std::uint64_t end_record_size = 22;
inline constexpr std::uint64_t max_comment_size = 65535;

enum class Found {
    record,           // a record that checks out
    empty_file,       // 0 bytes
    not_zip,          // no trace of a ZIP archive
    truncated,        // starts like an archive but its end record is missing or cut
    no_valid_record,  // end record signatures, none of which checks out
    read_error,       // errno tells why
};

struct EndRecord {
    std::uint64_t pos = 0;  // offset of the PK\5\6 signature
    std::uint64_t file_size = 0;
    // The bytes from the length field (pos + 20) to the end of the file, as
    // they were; kept so that a failed stamp can put them back.
    std::vector<unsigned char> old_tail;
};

// Scans back from the end of the file like a careful reader and keeps the
// candidate that checks out best.
Found find_end_record(int fd, std::uint64_t file_size, EndRecord& out);

// True when the bytes hold the end record signature PK\5\6.
bool holds_end_signature(const unsigned char* data, std::uint64_t size);

}  // namespace pkzip
