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
    // seen at all (Drives::seen_in).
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
    // The entries (not "." or "..") in the order of the names DOS looks them up by
    // without regard to case: their places in `entries` by the 8.3 name in upper
    // case (unique in a folder) and by the host name in upper case. The host name as
    // it is needs no order of its own: the entries are sorted by it. A look-up is a
    // binary search, and a folder of long names keeps each name once.
    std::vector<std::uint32_t> by_upper_dos_name, by_upper_host_name;
    // What a look-up gives when no entry has the name, and when several host
    // names share the upper case looked up.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kSeveral = static_cast<std::size_t>(-2);
};

// The place in view.entries of the entry (not "." or "..") of a host name as it
// is; of an 8.3 name, given in upper case; of a host name without regard to case,
// given in upper case (kSeveral when several share it). kNone when there is none.
std::size_t entry_of_host_name(const FolderView& view, const std::string& name);
std::size_t entry_of_upper_dos_name(const FolderView& view, const std::string& upper_name);
std::size_t entry_of_upper_host_name(const FolderView& view, const std::string& upper_name);

// Whether a comes before b when the letters of both are in upper case.
bool less_in_upper_case(const std::string& a, const std::string& b);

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

// The DOS names of a folder's host names for the length of a run. A host name keeps
// the DOS name it was first given until the run ends (also when it goes and comes
// back), and a DOS name once given is never given to another host name, even after
// its own has gone: so the name a search delivers names the same host file when
// the command that uses it runs, whatever came or went in the folder meanwhile.
class FolderNames {
public:
    // Moved, never copied: owners_ points into given_.
    FolderNames() = default;
    FolderNames(const FolderNames&) = delete;
    FolderNames& operator=(const FolderNames&) = delete;
    FolderNames(FolderNames&&) = default;
    FolderNames& operator=(FolderNames&&) = default;

    // The DOS name of each of the folder's host names (given sorted, as a listing
    // holds them): the one given before; for a name not seen before, a valid 8.3
    // name as it is, unless another name of the folder differs from it only in
    // letter case, or it names a device or begins with "-", or its DOS name was
    // given before; an alias for the rest, numbered in the order of the host names:
    // the first of "BASE~1.EXT", "BASE~2.EXT", ... that no name was given in the
    // run. A folder first seen with the same names gets the same DOS names.
    std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names);
    // The host name that a DOS name (in upper case) was given to; none: nullptr.
    const std::string* host_name_of(const std::string& upper_dos_name) const;

private:
    // The DOS name given to a host name before; none: nullptr.
    const std::string* given(const std::string& host_name) const;
    // Gives the DOS name to the host name, unless it (in upper case) was given before.
    bool claim(const std::string& dos_name, const std::string& host_name);
    std::string take_alias(const std::string& host_name);

    // Every host name given a DOS name, with that name (its alias, or itself when it
    // is shown as it is); and every DOS name given, in upper case, with its host
    // name: the key in given_, so that a folder of long names keeps each once more
    // only.
    std::unordered_map<std::string, std::string> given_;
    std::unordered_map<std::string, const std::string*> owners_;
    std::unordered_map<std::string, int> next_numbers_;  // the next number of each family of aliases
};

// The DOS names of a folder's host names read once (a FolderNames of their own).
std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names);

// The names a folder held when it was read.
struct FolderListing {
    std::vector<std::string> names;  // the host names, sorted, without "." and ".."
    bool opened = false;             // whether the folder could be opened at all
    int error = 0;                   // the errno of reading the folder; 0 when read to its end
};

FolderListing read_folder_listing(const std::filesystem::path& folder);
// The 8.3 view of a folder's names. (The folder cache, folder_cache.h, keeps both.)
// The entries of an earlier view of the folder are taken as they are; only names
// it does not hold are looked up on the host. With `examine` false the entries it
// does not take from the earlier view are left unexamined. The DOS names are those
// `names` gives, a FolderNames of the view's own when there is none.
FolderView folder_view_of(const std::filesystem::path& folder, const FolderListing& listing, bool is_root,
                          const FolderView* earlier = nullptr, bool examine = true, FolderNames* names = nullptr);
// Asks the host about an entry of the folder that is not examined yet, keeping its
// 8.3 name.
void examine_entry(const std::filesystem::path& folder, DosEntry& entry);
// Reads a folder into its 8.3 view.
FolderView read_folder_view(const std::filesystem::path& folder, bool is_root);

}  // namespace zum::hostpc
