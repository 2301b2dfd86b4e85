// DOS's directory search, functions 4Eh and 4Fh: the pattern and the place in the
// folder's 8.3 view kept in the find record's reserved bytes, the found entry
// written after them.
#include "hostpc/kernel/dos_search.h"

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
constexpr std::size_t kStateIndex = 13;      // the next entry of the folder's view: low word
constexpr std::size_t kStateIndexHigh = 20;  // and its high byte, since a host folder may hold
                                             // more entries than a 16-bit index counts
constexpr std::size_t kStateFolder = 15;     // the folder, as the kernel numbers it
constexpr std::size_t kStateMark = 17;       // "zUm": a record of ours
constexpr std::uint8_t kMark[3] = {'z', 'U', 'm'};
constexpr std::size_t kFoundAttribute = 21;
constexpr std::size_t kFoundTime = 22;
constexpr std::size_t kFoundDate = 24;
constexpr std::size_t kFoundSize = 26;
constexpr std::size_t kFoundName = 30;
constexpr std::uint32_t kNoFurtherEntry = 0xFFFFFF;

std::uint32_t get_index(const std::uint8_t* record) {
    return read_le16(record + kStateIndex) | (std::uint32_t{record[kStateIndexHigh]} << 16);
}

void put_index(std::uint8_t* record, std::uint32_t index) {
    write_le16(record + kStateIndex, static_cast<std::uint16_t>(index));
    record[kStateIndexHigh] = static_cast<std::uint8_t>(index >> 16);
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

std::uint16_t DosSearch::folder_id(const std::filesystem::path& folder, int drive, bool is_root) {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        if (folders_[i].host == folder && folders_[i].drive == drive) return static_cast<std::uint16_t>(i);
    }
    folders_.push_back(SearchedFolder{folder, drive, is_root});
    return static_cast<std::uint16_t>(folders_.size() - 1);
}

std::uint16_t DosSearch::find_first(Drives& drives, const std::string& pattern, std::uint8_t attributes,
                                    std::uint8_t* record) {
    const DosPath path = drives.parse(pattern);
    const Resolved where = drives.resolve(path);
    if (!where.folder_found) {
        if (where.error == EIO) return kHostIoError;
        return where.error != 0 ? dos_error_of_folder(where.error) : std::uint16_t{kErrPathNotFound};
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
    record[kStateDrive] = static_cast<std::uint8_t>(path.drive + 1);
    std::memcpy(record + kStatePattern, fcb.data(), 11);
    record[kStateAttribute] = attributes;
    put_index(record, 0);
    write_le16(record + kStateFolder, folder_id(where.folder, path.drive, is_root));
    std::memcpy(record + kStateMark, kMark, sizeof kMark);
    return go_on(drives, record);
}

std::uint16_t DosSearch::find_next(Drives& drives, std::uint8_t* record) {
    if (drive_of(record) < 0 || read_le16(record + kStateFolder) >= folders_.size()) return kErrNoMoreFiles;
    return go_on(drives, record);
}

std::uint16_t DosSearch::go_on(Drives& drives, std::uint8_t* record) {
    const std::uint32_t index = get_index(record);
    if (index == kNoFurtherEntry) return kErrNoMoreFiles;
    const SearchedFolder& folder = folders_[read_le16(record + kStateFolder)];
    const FolderView& view = drives.folders().view(folder.host, folder.is_root);
    if (view.error == EIO) return kHostIoError;
    // A folder that could not be read has not run out of entries: one that went
    // away in the middle of a search, one the host will not list (access denied),
    // one that needs a descriptor when none is left. The entries were never
    // delivered, and the caller must not take the end of the search for the end of
    // the folder.
    if (view.error != 0) return dos_error_of_folder(view.error);
    const std::string pattern(reinterpret_cast<const char*>(record + kStatePattern), 11);
    const std::uint8_t wanted = record[kStateAttribute];
    for (std::size_t i = index; i < view.entries.size(); ++i) {
        const DosEntry& e = view.entries[i];
        if (!drives.seen_on_drive(folder.drive, e)) continue;
        if (!attributes_match(e.attribute, wanted) || !fcb_matches(pattern, fcb_form(upper(e.dos_name)))) continue;
        put_found(record, e);
        put_index(record, static_cast<std::uint32_t>(i + 1));
        return 0;
    }
    put_index(record, kNoFurtherEntry);
    return kErrNoMoreFiles;
}

}  // namespace zum::hostpc
