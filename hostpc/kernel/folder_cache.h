// The host folders that DOS and the command interpreter look at, each read once and
// kept while it is unchanged: its names, their 8.3 view, and its names without
// regard to letter case.
//
// One rule says when a kept folder is read again: when its device, inode or
// modification time differ from what they were when it was read, when it could not
// be read, or when its time stamp had not settled then (a change within the same
// tick of the file system's clock would leave the stamp as it was, so such a
// folder is read again on every look-up until its stamp is old enough). DOS's own
// changes to a folder drop it at once (invalidate).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "hostpc/kernel/short_names.h"

namespace zum::hostpc {

// The host names of a folder that equal a name without regard to letter case.
struct NameMatches {
    std::vector<std::string> names;  // the exact name first, then the others, sorted
    bool complete = true;            // false when the folder could not be read to its end
};

class FolderCache {
public:
    // The 8.3 view of a folder, as a drive's root (no "." and "..") or not.
    const FolderView& view(const std::filesystem::path& folder, bool is_root);
    NameMatches matches(const std::filesystem::path& folder, const std::string& name);
    // Drops what is kept of a folder: DOS has changed it.
    void invalidate(const std::filesystem::path& folder);
    bool empty() const { return folders_.empty(); }

private:
    struct Kept {
        FolderListing listing;
        std::uint64_t device = 0, inode = 0;
        std::int64_t changed_sec = 0, changed_nsec = 0;
        bool settled = false;  // whether the time stamp had settled when the folder was read
        // Made from the listing when first asked for: the views (not a root, a root)
        // and every name by its upper case, each list sorted.
        FolderView views[2];
        bool has_view[2] = {false, false};
        std::unordered_map<std::string, std::vector<std::string>> by_upper;
        bool has_by_upper = false;
    };
    // What is kept of the folder, read again first when the rule says so.
    Kept& current(const std::filesystem::path& folder);

    std::unordered_map<std::string, Kept> folders_;
};

}  // namespace zum::hostpc
