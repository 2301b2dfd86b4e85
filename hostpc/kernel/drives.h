// The emulated DOS's drives: host folders mounted under drive letters, the current
// drive, a current directory per drive, and DOS paths resolved to host paths
// through the 8.3 view of every folder on the way.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hostpc/core/run_events.h"
#include "hostpc/core/settings.h"
#include "hostpc/kernel/folder_cache.h"
#include "hostpc/kernel/short_names.h"

namespace zum::hostpc {

// Whether a path must name something that exists, or may name a file to be made.
enum class Existence : std::uint8_t { required, optional };

// DOS's devices, found under their names in every folder.
enum class DosDevice : std::uint8_t { none, con, nul, aux, prn, lpt, com };

// A DOS path taken apart: its drive, and the components of the folder it names
// from the drive's root (the current directory put in front of a relative path).
struct DosPath {
    int drive = -1;                    // 0 = A
    std::vector<std::string> folders;  // from the root, "." and ".." worked out
    std::string last;                  // the final component; empty after a "\"
    bool bad = false;                  // ".." above the root, or an empty component
};

// An existing file or folder of the drives on the host: its path as DOS reached it
// (through the host names of the folders on the way), and the same path with
// every link resolved, as the host's realpath gives it.
struct HostFile {
    std::filesystem::path host;
    std::filesystem::path real;
};

// Where a DOS path leads on the host.
struct Resolved {
    int drive = -1;
    std::filesystem::path folder;          // the host folder that holds the entry
    std::vector<std::string> dos_folders;  // that folder's DOS names from the root
    bool folder_found = false;
    std::optional<DosEntry> entry;  // the final component, when it exists
    DosDevice device = DosDevice::none;
    // Whether a folder on the way or the entry itself is a symbolic link.
    bool through_link = false;
    // The errno of a folder on the way (or the one that holds the entry) that could
    // not be read, when that is why a folder or the entry was not found: the host
    // refused (EACCES), had no descriptor left (EMFILE), the path is too long for
    // it. 0 when the path simply leads nowhere.
    int error = 0;
};

class Drives {
public:
    // A name refused for matching several host names (see resolve) is told to
    // `events`, when given, once for each folder.
    explicit Drives(const PcSettings& settings, RunListener* events = nullptr);

    // DOS's count of logical drives: A to E, or up to the highest mounted letter.
    int logical_count() const;
    bool mounted(int drive) const;
    int current() const { return current_; }
    bool select(int drive);
    const std::filesystem::path& root(int drive) const { return *roots_[static_cast<std::size_t>(drive)]; }
    // The drive's folder with every link resolved; empty when the host could not say.
    const std::filesystem::path& real_root(int drive) const { return resolved_roots_[static_cast<std::size_t>(drive)]; }
    // Whether a real path (every link resolved) lies in the drive's folder or is it.
    bool holds_real_path(int drive, const std::filesystem::path& real) const;

    // The current directory of a drive, as DOS reports it: no drive, no leading
    // backslash, DOS names separated by "\".
    std::string current_directory(int drive) const;
    const std::vector<std::string>& current_folders(int drive) const { return cwd_[static_cast<std::size_t>(drive)]; }
    void set_current_folders(int drive, std::vector<std::string> folders);

    // Whether a DOS path names the built-in interpreter Z:\COMMAND.COM: in any
    // letter case, with "\" or "/" (both separate DOS's path components).
    static bool is_interpreter_path(const std::string& dos_path);

    DosPath parse(const std::string& dos_path) const;
    // Follows the folders of the path (each component matched case-insensitively
    // against the DOS names, an exact match first, then against the host names),
    // then looks up its last component. A component that is no DOS name of its
    // folder and matches several of its host names that differ only in letter case,
    // none of them exactly, is not found: which of them the user meant cannot be
    // told, and a folder made beside another must never take its place.
    Resolved resolve(const DosPath& path);
    // The host folder of a drive's folder components, when every one exists;
    // error, when given, gets the errno of a folder that could not be read, and
    // through_link whether one of them is a symbolic link.
    std::optional<std::filesystem::path> host_folder(int drive, const std::vector<std::string>& folders,
                                                     std::vector<std::string>* dos_names = nullptr,
                                                     int* error = nullptr, bool* through_link = nullptr);
    // Whether DOS sees an entry of a folder of the drive at all: a symbolic link is
    // followed only while what it leads to lies below the folder that holds it (and
    // so inside the drive's folder), so that a link dropped into a folder reaches
    // nothing that folder does not hold; one that leads out of it (or nowhere) is
    // not there: no search delivers it and no path reaches it (file or path not
    // found). Nor is an entry the host could not examine (DosEntry::error).
    bool seen_in(int drive, const std::filesystem::path& folder, const DosEntry& entry) const;

    // The drives' folders as DOS has read them (and the interpreter's, which shares it).
    FolderCache& folders() { return folders_; }
    static DosDevice device_of(const std::string& component);

private:
    std::optional<DosEntry> find(int drive, const std::filesystem::path& folder, bool is_root, const std::string& name,
                                 int* error);
    // One look for the name (see FolderCache::look_up_twice): nothing when the
    // first look met the entry gone unreported, else what was found.
    std::optional<std::optional<DosEntry>> find_once(int drive, const std::filesystem::path& folder, bool is_root,
                                                     const std::string& name, int* error, bool second_look);
    // Tells the events, once, that the name matches these host names of the folder.
    void refuse_ambiguous(const std::filesystem::path& folder, const FolderView& view, const std::string& name);

    std::array<std::optional<std::filesystem::path>, 26> roots_;
    // Each drive's folder with every link resolved, for telling where a link leads.
    std::array<std::filesystem::path, 26> resolved_roots_;
    std::array<std::vector<std::string>, 26> cwd_;
    int current_ = 2;
    FolderCache folders_;
    RunListener* events_ = nullptr;
    std::vector<std::string> refused_;  // the folders and names refused so far, each told once
};

}  // namespace zum::hostpc
