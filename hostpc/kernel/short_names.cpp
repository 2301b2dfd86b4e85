// The 8.3 view of a host folder: the folder's listing, which host names DOS sees as
// they are, the aliases of the others, and each directory entry's name, attribute,
// size, date and time.
#include "hostpc/kernel/short_names.h"

#include "hostpc/kernel/drives.h"
#include "machine/bytes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

namespace zum::hostpc {

namespace {

// The characters DOS takes in a name besides letters and digits.
constexpr const char* kDosPunctuation = "!#$%&'()-@^_`{}~";

bool is_dos_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= '0' && c <= '9') return true;
    for (const char* p = kDosPunctuation; *p != 0; ++p) {
        if (c == static_cast<unsigned char>(*p)) return true;
    }
    return false;
}

bool all_dos_chars(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return is_dos_char(static_cast<unsigned char>(c)); });
}

// The upper-case DOS characters of a host name's part, others as "_"; blanks and
// full stops are left out, as an alias's base is made.
std::string alias_part(const std::string& part, std::size_t limit) {
    std::string out;
    for (char ch : part) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '.') continue;
        out += is_dos_char(c) ? upper_ascii(ch) : '_';
        if (out.size() == limit) break;
    }
    return out;
}

// The alias "BASE~N.EXT": the base cut so that base and tail fit in 8.
std::string make_alias(const std::string& host_name, int n) {
    std::string stem = host_name;
    std::string extension;
    const std::size_t last_dot = host_name.rfind('.');
    if (last_dot != std::string::npos && last_dot != 0 && last_dot + 1 < host_name.size()) {
        stem = host_name.substr(0, last_dot);
        extension = alias_part(host_name.substr(last_dot + 1), 3);
    }
    // Built piece by piece: GCC 12 takes "~" + std::string, and a literal assigned
    // to a string, for an overlapping copy (a false -Wrestrict) when it inlines them.
    std::string tail(1, '~');
    tail += std::to_string(n);
    std::string alias = alias_part(stem, 8 - tail.size());
    if (alias.empty()) alias.push_back('_');
    if (alias[0] == '-') alias[0] = '_';  // never an option on a host program's command line
    alias += tail;
    if (!extension.empty()) {
        alias += '.';
        alias += extension;
    }
    return alias;
}

std::uint8_t attribute_of(const std::filesystem::path& file, const std::string& name, struct stat& st, bool& is_link,
                          int& error) {
    std::uint8_t attribute = 0;
    struct stat link {};
    const bool listed = ::lstat(file.c_str(), &link) == 0;
    if (!listed && errno != ENOENT) error = errno;
    is_link = listed && S_ISLNK(link.st_mode);
    // A link counts as what it leads to; one that leads nowhere is a system entry.
    const bool followed = listed && ::stat(file.c_str(), &st) == 0;
    if (!followed) {
        st = link;
        attribute = kAttrSystem;
    } else if (S_ISDIR(st.st_mode)) {
        attribute = kAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
        attribute = kAttrArchive;
        if ((st.st_mode & S_IWUSR) == 0) attribute |= kAttrReadOnly;
    } else {
        attribute = kAttrSystem;
    }
    if (!name.empty() && name[0] == '.') attribute |= kAttrHidden;
    return attribute;
}

DosEntry entry_of(const std::filesystem::path& folder, const std::string& name) {
    DosEntry e;
    e.host_name = name;
    struct stat st {};
    e.attribute = attribute_of(folder / name, name, st, e.link, e.error);
    if (e.link) {
        std::error_code nowhere;
        const auto target = std::filesystem::canonical(folder / name, nowhere);
        if (!nowhere) e.link_target = target.string();
    }
    if (S_ISREG(st.st_mode)) {
        e.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    }
    dos_date_time(st.st_mtime, e.date, e.time);
    return e;
}

DosEntry dot_entry(const std::filesystem::path& folder, const std::string& name) {
    DosEntry e;
    e.host_name = name;
    e.dos_name = name;
    e.attribute = kAttrDirectory;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) dos_date_time(st.st_mtime, e.date, e.time);
    return e;
}

// Gives every entry its DOS name: valid names as they are, unless another name of
// the folder differs from them only in letter case; aliases for the rest, numbered
// in the order of the host names so that they stay the same from read to read.
void name_entries(std::vector<DosEntry>& entries, std::size_t first) {
    std::map<std::string, int> by_upper;
    for (std::size_t i = first; i < entries.size(); ++i) ++by_upper[upper(entries[i].host_name)];
    std::set<std::string> taken;
    std::vector<std::size_t> need_alias;
    for (std::size_t i = first; i < entries.size(); ++i) {
        const std::string& name = entries[i].host_name;
        // A file named like a device (CON, NUL.ZIP) cannot be reached under its own
        // name, since DOS finds the device first; one that begins with "-" would be
        // taken for an option by the host program it is handed to (-Z.ZIP after
        // "-z -q"). Both get an alias too.
        const bool shown_as_is = is_dos_name(name) && Drives::device_of(name) == DosDevice::none && name[0] != '-';
        if (shown_as_is && by_upper[upper(name)] == 1) {
            entries[i].dos_name = name;
            taken.insert(upper(name));
        } else {
            need_alias.push_back(i);
        }
    }
    for (std::size_t i : need_alias) {
        for (int n = 1;; ++n) {
            std::string alias = make_alias(entries[i].host_name, n);
            if (taken.insert(alias).second) {
                entries[i].dos_name = alias;
                break;
            }
        }
    }
}

}  // namespace

std::string upper(std::string s) {
    for (char& c : s) c = upper_ascii(c);
    return s;
}

bool is_dos_name(const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::string stem = name.substr(0, dot);
    if (stem.empty() || stem.size() > 8 || !all_dos_chars(stem)) return false;
    if (dot == std::string::npos) return true;
    const std::string extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= 3 && all_dos_chars(extension);
}

std::string fcb_form(const std::string& name) {
    std::string fcb(11, ' ');
    if (name == "." || name == "..") {
        fcb.replace(0, name.size(), name);
        return fcb;
    }
    const std::size_t dot = name.find('.');
    const std::string parts[2] = {name.substr(0, dot), dot == std::string::npos ? "" : name.substr(dot + 1)};
    const std::size_t starts[2] = {0, 8};
    const std::size_t widths[2] = {8, 3};
    for (int p = 0; p < 2; ++p) {
        for (std::size_t i = 0; i < parts[p].size() && i < widths[p]; ++i) {
            if (parts[p][i] == '*') {
                for (std::size_t j = i; j < widths[p]; ++j) fcb[starts[p] + j] = '?';
                break;
            }
            fcb[starts[p] + i] = upper_ascii(parts[p][i]);
        }
    }
    return fcb;
}

bool fcb_matches(const std::string& pattern, const std::string& name) {
    for (std::size_t i = 0; i < 11; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

void dos_date_time(std::time_t when, std::uint16_t& date, std::uint16_t& time) {
    std::tm t{};
    ::localtime_r(&when, &t);
    if (t.tm_year < 80) {
        date = (1 << 5) | 1;  // 1 January 1980, DOS's first day
        time = 0;
        return;
    }
    date = static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

FolderListing read_folder_listing(const std::filesystem::path& folder) {
    FolderListing listing;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        listing.error = errno;
        return listing;
    }
    listing.opened = true;
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..") listing.names.push_back(name);
        errno = 0;
    }
    listing.error = errno;
    ::closedir(dir);
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

FolderView folder_view_of(const std::filesystem::path& folder, const FolderListing& listing, bool is_root) {
    FolderView view;
    view.error = listing.error;
    if (!listing.opened) return view;
    if (!is_root) {
        view.entries.push_back(dot_entry(folder, "."));
        view.entries.push_back(dot_entry(folder / "..", ".."));
    }
    const std::size_t first = view.entries.size();
    for (const auto& name : listing.names) view.entries.push_back(entry_of(folder, name));
    name_entries(view.entries, first);
    for (std::size_t i = first; i < view.entries.size(); ++i) {
        const DosEntry& e = view.entries[i];
        view.by_dos_name.emplace(e.dos_name, i);
        view.by_upper_dos_name.emplace(upper(e.dos_name), i);
        view.by_host_name.emplace(e.host_name, i);
        view.by_upper_host_name.emplace(upper(e.host_name), i);
    }
    return view;
}

FolderView read_folder_view(const std::filesystem::path& folder, bool is_root) {
    return folder_view_of(folder, read_folder_listing(folder), is_root);
}

}  // namespace zum::hostpc
