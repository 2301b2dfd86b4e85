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

// What an alias is made of besides its number: the host name's stem (the part
// before its last full stop) and the alias characters of its extension.
struct AliasSource {
    std::string stem;
    std::string extension;  // at most 3 characters; empty: none
};

// An alias ends in the host name's extension only when it is that extension whole:
// up to three of DOS's characters, none left out or replaced. Any other is cut to
// the first two characters it keeps and marked with "~", so that a search for an
// extension finds no name that only begins with it ("a.zipx", "b.zip~" and
// "c.zi p" are no .ZIP archives).
std::string alias_extension(const std::string& extension) {
    if (extension.size() <= 3 && all_dos_chars(extension)) return alias_part(extension, 3);
    return alias_part(extension, 2) + '~';
}

AliasSource alias_source(const std::string& host_name) {
    AliasSource source{host_name, ""};
    const std::size_t last_dot = host_name.rfind('.');
    if (last_dot != std::string::npos && last_dot != 0 && last_dot + 1 < host_name.size()) {
        source.stem = host_name.substr(0, last_dot);
        source.extension = alias_extension(host_name.substr(last_dot + 1));
    }
    return source;
}

// The base of an alias whose tail "~N" is tail_size long: the stem cut so that
// base and tail fit in 8.
std::string alias_base(const std::string& stem, std::size_t tail_size) {
    std::string base = alias_part(stem, 8 - tail_size);
    if (base.empty()) base.push_back('_');
    if (base[0] == '-') base[0] = '_';  // never an option on a host program's command line
    return base;
}

// The attribute of a folder's entry, and in st what it leads to; whether it is a
// link, and the errno when the host could not examine it. False when the entry is
// not there at all.
bool attribute_of(const std::filesystem::path& file, const std::string& name, struct stat& st, std::uint8_t& attribute,
                  bool& is_link, int& error) {
    attribute = 0;
    is_link = false;
    struct stat link {};
    if (::lstat(file.c_str(), &link) != 0) {
        const bool gone = errno == ENOENT;
        if (!gone) error = errno;
        st = link;
        attribute = kAttrSystem;
        if (!name.empty() && name[0] == '.') attribute |= kAttrHidden;
        return !gone;
    }
    is_link = S_ISLNK(link.st_mode);
    // A link counts as what it leads to; one that leads nowhere is a system entry.
    // Anything else is what lstat told: no second call.
    const bool followed = !S_ISLNK(link.st_mode) || ::stat(file.c_str(), &st) == 0;
    if (!S_ISLNK(link.st_mode)) st = link;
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
    return true;
}

// The entry of a host name; `there` says whether the name was there at all.
DosEntry entry_of(const std::filesystem::path& folder, const std::string& name, bool* there = nullptr) {
    DosEntry e;
    e.host_name = name;
    struct stat st {};
    const bool found = attribute_of(folder / name, name, st, e.attribute, e.link, e.error);
    if (there != nullptr) *there = found;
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

// The entry of a view under its host name; none when there is no view.
const DosEntry* entry_named(const FolderView* view, const std::string& name) {
    if (view == nullptr) return nullptr;
    const std::size_t at = entry_of_host_name(*view, name);
    return at == FolderView::kNone ? nullptr : &view->entries[at];
}

// The places in `order` (sorted by upper-case name) of the entries whose name,
// in upper case, is upper_name.
template <typename NameOf>
std::pair<const std::uint32_t*, const std::uint32_t*> places_in_upper_case(const FolderView& view,
                                                                           const std::vector<std::uint32_t>& order,
                                                                           const std::string& upper_name,
                                                                           NameOf name_of) {
    const auto below = [&](std::uint32_t place, const std::string& wanted) {
        return less_in_upper_case(name_of(view.entries[place]), wanted);
    };
    const auto above = [&](const std::string& wanted, std::uint32_t place) {
        return less_in_upper_case(wanted, name_of(view.entries[place]));
    };
    const auto first = std::lower_bound(order.begin(), order.end(), upper_name, below);
    const auto last = std::upper_bound(first, order.end(), upper_name, above);
    return {order.data() + (first - order.begin()), order.data() + (last - order.begin())};
}

// The places of the entries other than "." and "..", in the order of a name of
// theirs in upper case (stable: entries of one upper case stay in host-name order).
template <typename NameOf>
std::vector<std::uint32_t> order_in_upper_case(const FolderView& view, std::size_t first, NameOf name_of) {
    std::vector<std::uint32_t> order(view.entries.size() - first);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(first + i);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return less_in_upper_case(name_of(view.entries[a]), name_of(view.entries[b]));
    });
    return order;
}

const std::string& dos_name_of(const DosEntry& e) { return e.dos_name; }
const std::string& host_name_of(const DosEntry& e) { return e.host_name; }

// Where the entries other than "." and ".." begin.
std::size_t first_named(const FolderView& view) {
    std::size_t dots = 0;
    while (dots < view.entries.size() && dots < 2 &&
           (view.entries[dots].host_name == "." || view.entries[dots].host_name == "..")) {
        ++dots;
    }
    return dots;
}

}  // namespace

std::string upper(std::string s) {
    for (char& c : s) c = upper_ascii(c);
    return s;
}

bool less_in_upper_case(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return upper_ascii(static_cast<std::uint8_t>(x)) < upper_ascii(static_cast<std::uint8_t>(y));
    });
}

std::size_t entry_of_host_name(const FolderView& view, const std::string& name) {
    const auto named = view.entries.begin() + static_cast<std::ptrdiff_t>(first_named(view));
    const auto at = std::lower_bound(named, view.entries.end(), name,
                                     [](const DosEntry& e, const std::string& n) { return e.host_name < n; });
    if (at == view.entries.end() || at->host_name != name) return FolderView::kNone;
    return static_cast<std::size_t>(at - view.entries.begin());
}

std::size_t entry_of_upper_dos_name(const FolderView& view, const std::string& upper_name) {
    const auto [first, last] = places_in_upper_case(view, view.by_upper_dos_name, upper_name, dos_name_of);
    return first == last ? FolderView::kNone : *first;
}

std::size_t entry_of_upper_host_name(const FolderView& view, const std::string& upper_name) {
    const auto [first, last] = places_in_upper_case(view, view.by_upper_host_name, upper_name, host_name_of);
    if (first == last) return FolderView::kNone;
    return last - first > 1 ? FolderView::kSeveral : *first;
}

std::vector<std::string> FolderNames::dos_names_of(const std::vector<std::string>& host_names) {
    // How many names share each upper case, counted only where a name may be shown
    // as it is: an 8.3 name is at most 12 characters, and so is a name that differs
    // from it only in letter case. (A folder of long names counts none.)
    constexpr std::size_t kLongestDosName = 12;
    std::unordered_map<std::string, int> by_upper;
    for (const auto& name : host_names) {
        if (name.size() <= kLongestDosName) ++by_upper[upper(name)];
    }
    std::vector<std::string> dos_names(host_names.size());
    std::vector<std::size_t> need_alias;
    for (std::size_t i = 0; i < host_names.size(); ++i) {
        const std::string& name = host_names[i];
        if (const std::string* known = given(name)) {
            dos_names[i] = *known;
            continue;
        }
        // A file named like a device (CON, NUL.ZIP) cannot be reached under its own
        // name, since DOS finds the device first; one that begins with "-" would be
        // taken for an option by the host program it is handed to (-Z.ZIP after
        // "-z -q"). Both get an alias too.
        const bool shown_as_is = is_dos_name(name) && Drives::device_of(name) == DosDevice::none && name[0] != '-' &&
                                 by_upper[upper(name)] == 1;
        if (shown_as_is && claim(name, name)) {
            dos_names[i] = name;
        } else {
            need_alias.push_back(i);
        }
    }
    for (std::size_t i : need_alias) dos_names[i] = take_alias(host_names[i]);
    return dos_names;
}

const std::string* FolderNames::host_name_of(const std::string& upper_dos_name) const {
    const auto owner = owners_.find(upper_dos_name);
    return owner == owners_.end() ? nullptr : owner->second;
}

const std::string* FolderNames::given(const std::string& host_name) const {
    const auto given = given_.find(host_name);
    return given == given_.end() ? nullptr : &given->second;
}

bool FolderNames::claim(const std::string& dos_name, const std::string& host_name) {
    const auto [owner, claimed] = owners_.try_emplace(upper(dos_name), nullptr);
    // A map's keys stay where they are while it grows.
    if (claimed) owner->second = &given_.try_emplace(host_name, dos_name).first->first;
    return claimed;
}

// The first alias "BASE~N.EXT" that no name has been given yet, N counted from 1,
// and given to this one.
//
// The alias of try N depends only on the stem's first alias characters, the
// extension and N; for all N of one length the base is the same. So the aliases
// fall into families (base, length of N, extension) whose members differ only in
// N, and since DOS names are only ever given, never taken back, every N below the
// one a family last gave (or found given) stays given. Each family keeps that next
// N, and a search starts there instead of at the family's first N: the alias found
// is the one trying every N from 1 would find, and every alias given is passed
// over once at most, however many names share a prefix.
std::string FolderNames::take_alias(const std::string& host_name) {
    const AliasSource source = alias_source(host_name);
    // Built piece by piece: GCC 12 takes "." + std::string, and a literal assigned
    // to a string, for an overlapping copy (a false -Wrestrict) when it inlines them.
    std::string suffix;
    if (!source.extension.empty()) {
        suffix.push_back('.');
        suffix += source.extension;
    }
    constexpr std::size_t kMostDigits = 9;  // N up to 999,999,999 fits an int
    int first = 1;
    for (std::size_t digits = 1; digits <= kMostDigits; ++digits) {
        const int last = first * 10 - 1;
        const std::string base = alias_base(source.stem, digits + 1);
        std::string family = base;
        family += '\0';
        family += static_cast<char>('0' + digits);
        family += suffix;
        int& next = next_numbers_[family];
        for (int n = std::max(first, next); n <= last; ++n) {
            std::string alias = base;
            alias.push_back('~');
            alias += std::to_string(n);
            alias += suffix;
            if (claim(alias, host_name)) {
                next = n + 1;
                return alias;
            }
        }
        next = last + 1;
        first = last + 1;
    }
    return "_";  // never: that would take a folder of a billion names of one family
}

std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names) {
    FolderNames names;
    return names.dos_names_of(host_names);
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
    listing.names.shrink_to_fit();
    return listing;
}

void examine_entry(const std::filesystem::path& folder, DosEntry& entry) {
    if (entry.examined) return;
    bool there = false;
    DosEntry fresh = entry_of(folder, entry.host_name, &there);
    fresh.dos_name = std::move(entry.dos_name);
    fresh.gone = !there;
    entry = std::move(fresh);
}

FolderView folder_view_of(const std::filesystem::path& folder, const FolderListing& listing, bool is_root,
                          const FolderView* earlier, bool examine, FolderNames* names) {
    FolderView view;
    view.error = listing.error;
    if (!listing.opened) return view;
    // Room for every entry at once: a vector grown step by step may hold up to
    // twice what a folder of thousands of entries needs.
    view.entries.reserve(listing.names.size() + 2);
    if (!is_root) {
        view.entries.push_back(dot_entry(folder, "."));
        view.entries.push_back(dot_entry(folder / "..", ".."));
    }
    const std::size_t first = view.entries.size();
    for (const auto& name : listing.names) {
        if (const DosEntry* known = entry_named(earlier, name)) {
            view.entries.push_back(*known);
        } else if (examine) {
            view.entries.push_back(entry_of(folder, name));
        } else {
            DosEntry unexamined;
            unexamined.host_name = name;
            unexamined.examined = false;
            view.entries.push_back(std::move(unexamined));
        }
    }
    FolderNames own;
    const std::vector<std::string> dos_names = (names != nullptr ? *names : own).dos_names_of(listing.names);
    for (std::size_t i = 0; i < dos_names.size(); ++i) view.entries[first + i].dos_name = dos_names[i];
    view.by_upper_dos_name = order_in_upper_case(view, first, dos_name_of);
    view.by_upper_host_name = order_in_upper_case(view, first, host_name_of);
    return view;
}

FolderView read_folder_view(const std::filesystem::path& folder, bool is_root) {
    return folder_view_of(folder, read_folder_listing(folder), is_root);
}

}  // namespace zum::hostpc
