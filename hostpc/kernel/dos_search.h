// DOS's directory search (functions 4Eh and 4Fh) over the 8.3 views of the
// folders. A search resumes after the host name it delivered last, so a folder that
// changes never makes it skip or repeat an entry; its record and table are told in
// docs/emulated-pc.md, "The directory search".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hostpc/kernel/drives.h"

namespace zum::hostpc {

class DosSearch {
public:
    // Outcome of a search call: 0, a DOS error code, or a host I/O error to be
    // raised as a critical error on the drive.
    static constexpr std::uint16_t kHostIoError = 0xFFFF;
    static constexpr std::size_t kSearchesKept = 256;

    std::uint16_t find_first(Drives& drives, const std::string& pattern, std::uint8_t attributes, std::uint8_t* record);
    std::uint16_t find_next(Drives& drives, std::uint8_t* record);
    // The drive (0 = A) of the search kept in a find record, or -1.
    static int drive_of(const std::uint8_t* record);

private:
    // A search in progress: where it searches, and the entry it delivered last.
    struct Search {
        std::filesystem::path folder;
        int drive = 0;
        bool is_root = false;
        bool started = false;      // whether it has delivered an entry yet
        std::string last;          // the host name of that entry
        std::uint32_t serial = 0;  // the search that holds the place; 0: a free place
        std::uint64_t used = 0;    // when it was last started or went on
    };

    // The place of a new search in the table: a free one, or the one used longest ago.
    std::size_t place_for_new_search();
    std::uint16_t go_on(Drives& drives, std::uint8_t* record, Search& search);
    // One pass of the search (see FolderCache::look_up_twice): nothing when the
    // first pass met an entry gone unreported.
    std::optional<std::uint16_t> go_on_once(Drives& drives, std::uint8_t* record, Search& search, bool second_look);

    std::vector<Search> searches_;
    std::uint32_t last_serial_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace zum::hostpc
