// DOS's directory search, functions 4Eh and 4Fh: the pattern and the search's
// number kept in the find record's reserved bytes, its folder and the host name it
// delivered last in the kernel's table, the found entry written after them.
#include "hostpc/kernel/dos_search.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hostpc/kernel/dos_kernel.h"
#include "machine/bytes.h"

namespace zum::hostpc {

namespace {

// The reserved bytes of the find record.
constexpr std::size_t kStateDrive = 0;    // drive + 1; 0: no search
constexpr std::size_t kStatePattern = 1;  // 11 bytes, as a directory entry's name
constexpr std::size_t kStateAttribute = 12;
constexpr std::size_t kStatePlace = 13;       // the search's place in the kernel's table
constexpr std::size_t kStateSerial = 15;      // the search's serial number: low word
constexpr std::size_t kStateSerialHigh = 20;  // and its high byte
constexpr std::size_t kStateMark = 17;        // "zUm": a record of ours
constexpr std::uint8_t kMark[3] = {'z', 'U', 'm'};
constexpr std::size_t kFoundAttribute = 21;
constexpr std::size_t kFoundTime = 22;
constexpr std::size_t kFoundDate = 24;
constexpr std::size_t kFoundSize = 26;
constexpr std::size_t kFoundName = 30;
constexpr std::uint16_t kSearchEnded = 0xFFFF;  // the place of a search that has run out
constexpr std::uint32_t kSerialMask = 0xFFFFFF;

std::uint32_t get_serial(const std::uint8_t* record) {
    return read_le16(record + kStateSerial) | (std::uint32_t{record[kStateSerialHigh]} << 16);
}

void put_serial(std::uint8_t* record, std::uint32_t serial) {
    write_le16(record + kStateSerial, static_cast<std::uint16_t>(serial));
    record[kStateSerialHigh] = static_cast<std::uint8_t>(serial >> 16);
}

void put_found(std::uint8_t* record, const DosEntry& e) {
    record[kFoundAttribute] = e.attribute;
    write_le16(record + kFoundTime, e.time);
    write_le16(record + kFoundDate, e.date);
    write_le16(record + kFoundSize, static_cast<std::uint16_t>(e.size));
    write_le16(record + kFoundSize + 2, static_cast<std::uint16_t>(e.size >> 16));
    std::memset(record + kFoundName, 0, 13);
    std::memcpy(record + kFoundName, e.dos_name.data(), std::min<std::size_t>(e.dos_name.size(), 12));
}

// DOS's rule: an entry that is hidden, system or a folder is found only when the
// search asks for that attribute.
bool attributes_match(std::uint8_t entry, std::uint8_t wanted) {
    if ((entry & kAttrVolume) != 0) return false;
    return (entry & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~wanted) == 0;
}

// The volume label of a drive: its folder's name, as DOS would take eleven
// characters of it.
DosEntry volume_label(const std::filesystem::path& root) {
    std::string label;
    for (char ch : root.filename().string()) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x21 || c > 0x7E || std::strchr("*?./\\:<>|\"+,;=[]", c) != nullptr) continue;
        label += upper_ascii(ch);
        if (label.size() == 11) break;
    }
    DosEntry e;
    if (label.empty()) return e;
    e.dos_name = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
    e.host_name = e.dos_name;
    e.attribute = kAttrVolume;
    return e;
}

}  // namespace

int DosSearch::drive_of(const std::uint8_t* record) {
    if (std::memcmp(record + kStateMark, kMark, sizeof kMark) != 0 || record[kStateDrive] == 0) return -1;
    return record[kStateDrive] - 1;
}

std::size_t DosSearch::place_for_new_search() {
    for (std::size_t i = 0; i < searches_.size(); ++i) {
        if (searches_[i].serial == 0) return i;
    }
    if (searches_.size() < kSearchesKept) {
        searches_.emplace_back();
        return searches_.size() - 1;
    }
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < searches_.size(); ++i) {
        if (searches_[i].used < searches_[oldest].used) oldest = i;
    }
    return oldest;
}

std::uint16_t DosSearch::find_first(Drives& drives, const std::string& pattern, std::uint8_t attributes,
                                    std::uint8_t* record) {
    const DosPath path = drives.parse(pattern);
    const Resolved where = drives.resolve(path);
    if (!where.folder_found) {
        if (where.error == EIO) return kHostIoError;
        return where.error != 0 ? std::uint16_t{dos_error_of_host(where.error, kErrPathNotFound)}
                                : std::uint16_t{kErrPathNotFound};
    }
    if (path.last.empty()) return kErrFileNotFound;

    std::memset(record, 0, kFoundAttribute);
    const std::string fcb = fcb_form(path.last);
    const bool is_root = path.folders.empty();
    if (attributes == kAttrVolume) {
        // A volume-label search: the label of the drive, in its root, and nothing else.
        const DosEntry label = volume_label(drives.root(path.drive));
        if (label.dos_name.empty() || !fcb_matches(fcb, fcb_form(label.dos_name))) return kErrNoMoreFiles;
        put_found(record, label);
        return 0;
    }
    const std::size_t place = place_for_new_search();
    Search& search = searches_[place];
    last_serial_ = (last_serial_ + 1) & kSerialMask;
    if (last_serial_ == 0) last_serial_ = 1;
    search = Search{where.folder, path.drive, is_root, false, "", last_serial_, ++clock_};
    record[kStateDrive] = static_cast<std::uint8_t>(path.drive + 1);
    std::memcpy(record + kStatePattern, fcb.data(), 11);
    record[kStateAttribute] = attributes;
    write_le16(record + kStatePlace, static_cast<std::uint16_t>(place));
    put_serial(record, search.serial);
    std::memcpy(record + kStateMark, kMark, sizeof kMark);
    return go_on(drives, record, search);
}

std::uint16_t DosSearch::find_next(Drives& drives, std::uint8_t* record) {
    if (drive_of(record) < 0) return kErrNoMoreFiles;
    const std::size_t place = read_le16(record + kStatePlace);
    if (place == kSearchEnded || place >= searches_.size()) return kErrNoMoreFiles;
    Search& search = searches_[place];
    if (search.serial == 0 || search.serial != get_serial(record)) return kErrNoMoreFiles;
    search.used = ++clock_;
    return go_on(drives, record, search);
}

namespace {

// Where a search goes on in the folder's view: at the first entry after the one
// it delivered last. "." and ".." come first; the other entries are sorted by host
// name, so the place of a name that has gone is where it would be.
std::size_t resume_index(const FolderView& view, bool started, const std::string& last) {
    std::size_t dots = 0;
    while (dots < view.entries.size() && dots < 2 &&
           (view.entries[dots].host_name == "." || view.entries[dots].host_name == "..")) {
        ++dots;
    }
    if (!started) return 0;
    if (last == ".") return std::min<std::size_t>(1, dots);
    if (last == "..") return dots;
    const auto after =
        std::upper_bound(view.entries.begin() + static_cast<std::ptrdiff_t>(dots), view.entries.end(), last,
                         [](const std::string& name, const DosEntry& e) { return name < e.host_name; });
    return static_cast<std::size_t>(after - view.entries.begin());
}

}  // namespace

std::uint16_t DosSearch::go_on(Drives& drives, std::uint8_t* record, Search& search) {
    return drives.folders().look_up_twice(
        search.folder, [&](bool second_look) { return go_on_once(drives, record, search, second_look); });
}

std::optional<std::uint16_t> DosSearch::go_on_once(Drives& drives, std::uint8_t* record, Search& search,
                                                   bool second_look) {
    FolderView& view = drives.folders().view(search.folder, search.is_root);
    if (view.error == EIO) return kHostIoError;
    // A folder that could not be read has not run out of entries: one that went
    // away in the middle of a search, one the host will not list (access denied),
    // one that needs a descriptor when none is left. The entries were never
    // delivered, and the caller must not take the end of the search for the end of
    // the folder.
    if (view.error != 0) return dos_error_of_host(view.error, kErrPathNotFound);
    const std::string pattern(reinterpret_cast<const char*>(record + kStatePattern), 11);
    const std::uint8_t wanted = record[kStateAttribute];
    for (std::size_t i = resume_index(view, search.started, search.last); i < view.entries.size(); ++i) {
        DosEntry& e = view.entries[i];
        // The name first: only an entry that may be delivered is examined.
        if (!fcb_matches(pattern, fcb_form(upper(e.dos_name)))) continue;
        examine_entry(search.folder, e);
        if (e.gone && !second_look) return std::nullopt;
        if (e.gone || !drives.seen_in(search.drive, search.folder, e) || !attributes_match(e.attribute, wanted))
            continue;
        put_found(record, e);
        search.started = true;
        search.last = e.host_name;
        return 0;
    }
    // The search has run out: its place is free for the next one.
    search = Search{};
    write_le16(record + kStatePlace, kSearchEnded);
    return kErrNoMoreFiles;
}

}  // namespace zum::hostpc
