// DOS's directory search (functions 4Eh and 4Fh) over the 8.3 views of the
// folders. The search goes on from the 21 reserved bytes of the find record alone,
// so a program may move its disk transfer area between two calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hostpc/kernel/drives.h"

namespace zum::hostpc {

class DosSearch {
public:
    // Outcome of a search call: 0, a DOS error code, or a host I/O error to be
    // raised as a critical error on the drive.
    static constexpr std::uint16_t kHostIoError = 0xFFFF;

    std::uint16_t find_first(Drives& drives, const std::string& pattern, std::uint8_t attributes, std::uint8_t* record);
    std::uint16_t find_next(Drives& drives, std::uint8_t* record);
    // The drive (0 = A) of the search kept in a find record, or -1.
    static int drive_of(const std::uint8_t* record);

private:
    std::uint16_t folder_id(const std::filesystem::path& folder, int drive, bool is_root);
    std::uint16_t go_on(Drives& drives, std::uint8_t* record);

    struct SearchedFolder {
        std::filesystem::path host;
        int drive;
        bool is_root;
    };
    // Every folder searched: the find record names its folder by its place here.
    std::vector<SearchedFolder> folders_;
};

}  // namespace zum::hostpc
