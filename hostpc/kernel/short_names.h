// The 8.3 view of a host folder: every entry as DOS shows a FAT directory entry,
// with a stable alias for every host name that is no valid DOS name, made from the
// folder's listing of host names.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zum::hostpc {

// DOS's attribute bits.
enum DosAttribute : std::uint8_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrVolume = 0x08,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
};

struct DosEntry {
    std::string host_name;  // the name in the host folder ("." and ".." for themselves)
    std::string dos_name;   // NAME.EXT as DOS delivers it: the host name, or its alias
    std::uint8_t attribute = 0;
    std::uint32_t size = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    // A symbolic link: the attribute, size and date above are those of what it
    // leads to, and link_target is where that lies (the host path with every link
    // resolved; empty when it leads nowhere). The drive decides whether it is
    // seen at all (Drives::seen_on_drive).
    bool link = false;
    std::string link_target;
    // The errno when the host could not examine the entry at all (its path too
    // long for the host, ...); a name that went away in the meantime is not one.
    int error = 0;
    // Whether the host has been asked about the entry: the folder cache keeps its
    // entries unexamined (only their names known) until one is looked at, and
    // again once the watch reports it changed; examine_entry asks.
    bool examined = true;
    // Examined and found gone (removed since the folder was read): not there.
    bool gone = false;
};

// A folder's entries in a stable order: "." and ".." first (below a drive's root),
// then by host name.
struct FolderView {
    std::vector<DosEntry> entries;
    int error = 0;  // the errno of reading the folder; 0 when it was read
    // The first entry (not "." or "..") under each of its names, for the look-ups
    // DOS makes by name: the 8.3 name in upper case (unique in a folder), the host
    // name as it is and in upper case, so that a look-up costs the same however
    // large the folder is.
    std::unordered_map<std::string, std::size_t> by_upper_dos_name, by_host_name, by_upper_host_name;
};

// Whether a host name is shown to DOS as it is: a valid 8.3 name of DOS's
// characters, nothing else.
bool is_dos_name(const std::string& name);
// The 11 bytes of a directory entry for NAME.EXT (blank-padded, upper case); a
// pattern's "*" becomes "?" to the end of its part.
std::string fcb_form(const std::string& name);
// DOS's match of an entry's 11 bytes with a pattern's: "?" matches any byte.
bool fcb_matches(const std::string& pattern, const std::string& name);
// DOS's date and time words of a host time.
void dos_date_time(std::time_t when, std::uint16_t& date, std::uint16_t& time);
// A name in DOS's upper case (machine/bytes.h's upper_ascii on each character).
std::string upper(std::string s);

// The DOS name of each of a folder's host names (given sorted, as a listing holds
// them): a valid 8.3 name as it is, unless another name of the folder differs from
// it only in letter case, or it names a device or begins with "-"; an alias for the
// rest, numbered in the order of the host names, so that they stay the same from
// read to read: the first of "BASE~1.EXT", "BASE~2.EXT", ... that neither a name
// shown as it is nor an earlier alias holds.
std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names);

// The names a folder held when it was read.
struct FolderListing {
    std::vector<std::string> names;  // the host names, sorted, without "." and ".."
    bool opened = false;             // whether the folder could be opened at all
    int error = 0;                   // the errno of reading the folder; 0 when read to its end
};

FolderListing read_folder_listing(const std::filesystem::path& folder);
// The 8.3 view of a folder's names. (The folder cache, folder_cache.h, keeps both.)
// The entries of an earlier view of the folder are taken as they are, their 8.3
// names given again; only names it does not hold are looked up on the host.
// With `examine` false the entries it does not take from the earlier view are left
// unexamined.
FolderView folder_view_of(const std::filesystem::path& folder, const FolderListing& listing, bool is_root,
                          const FolderView* earlier = nullptr, bool examine = true);
// Asks the host about an entry of the folder that is not examined yet, keeping its
// 8.3 name.
void examine_entry(const std::filesystem::path& folder, DosEntry& entry);
// Reads a folder into its 8.3 view.
FolderView read_folder_view(const std::filesystem::path& folder, bool is_root);

}  // namespace zum::hostpc
