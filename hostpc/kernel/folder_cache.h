// The host folders that DOS and the command interpreter look at, each read once and
// kept while it is unchanged: its names, their 8.3 view, and its names without
// regard to letter case. A folder is watched (inotify) once a run shows it pays,
// and told by its stamps until then; when it is read again is told in
// docs/emulated-pc.md, "The folder cache".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "hostpc/core/run_events.h"
#include "hostpc/kernel/short_names.h"

namespace zum::hostpc {

// A folder's own owner and mode, as of the last look at its stamp.
struct FolderStatus {
    bool known = false;      // whether the folder could be examined at all
    bool is_folder = false;  // a folder (or a link to one)
    std::uint32_t owner = 0;
    std::uint32_t mode = 0;
    bool operator==(const FolderStatus&) const = default;
};

// The host names of a folder that equal a name without regard to letter case.
struct NameMatches {
    std::vector<std::string> names;  // the exact name first, then the others, sorted
    bool complete = true;            // false when the folder could not be read to its end
    FolderStatus folder;             // the folder's own owner and mode, as status() gives them
};

// The cache hears the program's calls: each DOS call that looks a name up begins
// a new window in which the watch's reports are taken once.
class FolderCache final : public RunListener {
public:
    // When folders are watched: once a kept folder has been found changed, or once
    // looking at the stamps of folders that hold still has cost about what a
    // watch's end does (so that a short run never pays for a watch, whose end
    // costs the kernel a wait of some milliseconds); from the first read; or never.
    enum class Watching { when_changed, at_once, stamps_only };
    explicit FolderCache(Watching watching = Watching::when_changed);
    ~FolderCache() override;
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;

    // The 8.3 view of a folder, as a drive's root (no "." and "..") or not. Its
    // entries may be unexamined: whoever reads more than an entry's names calls
    // examine_entry first.
    FolderView& view(const std::filesystem::path& folder, bool is_root);
    NameMatches matches(const std::filesystem::path& folder, const std::string& name);
    // The DOS names given to the folder's host names in this run; none before its
    // first view. They outlive what is kept of the folder: an alias given once
    // names the same host name until the cache ends.
    const FolderNames* names(const std::filesystem::path& folder) const;
    // A DOS call begins: one that looks a name up takes the watch's reports once
    // for the whole call, so that a call that looks at many folders (the program
    // search along PATH) asks the kernel once; one on an open handle (read, write,
    // seek, close, device control) only asks whether the drive is still there, and
    // takes that from the last look. Without calls, every look-up takes them.
    void pc_called(const PcCall& call) override;
    // Whether the folder is there (it may still be unreadable), by the same rule.
    bool is_there(const std::filesystem::path& folder);
    // A look-up by name over many folders (the program search along PATH) may be
    // kept while every folder it looked at keeps its names: a mark of what is kept
    // of a folder as of its last look-up, and whether its names, owner and mode are
    // known unchanged since without asking the host. Only a watched folder whose
    // reports have all been taken in and whose stamp was looked at within the
    // second can be. (Its files may have been written: the mark says nothing of
    // them.)
    struct Mark {
        const void* kept = nullptr;
        std::uint64_t changes = 0;
        std::uint64_t drops = 0;
    };
    Mark mark(const std::filesystem::path& folder) const;
    bool unchanged(const Mark& mark);
    // Drops what is kept of a folder: DOS has changed it.
    void invalidate(const std::filesystem::path& folder);
    // What is kept of a folder is in doubt (an entry it lists is gone and no report
    // said so): it is read again in full at the next look-up.
    void doubt(const std::filesystem::path& folder);
    // A look-up in a kept folder that meets an entry gone with no report of it (the
    // folder itself may have moved away: a folder above it renamed) is made once
    // more, on the folder read again in full. `look` is told whether it makes the
    // second look; on the first it gives nothing when it met such an entry.
    template <typename Look>
    auto look_up_twice(const std::filesystem::path& folder, Look&& look) {
        if (auto first = look(false)) return std::move(*first);
        doubt(folder);
        return std::move(*look(true));
    }
    bool empty() const { return folders_.empty(); }
    // Whether any folder is watched now.
    bool watches() const { return !watched_.empty(); }
    // How often a folder was read in full: a measure for tests and benchmarks.
    std::uint64_t full_reads() const { return full_reads_; }

private:
    struct Kept {
        FolderListing listing;
        bool read = false;  // whether the listing was read at all
        std::uint64_t device = 0, inode = 0;
        std::int64_t changed_sec = 0, changed_nsec = 0;
        FolderStatus status;
        bool settled = false;             // whether the time stamp had settled when the folder was read
        int watch = -1;                   // the inotify watch; -1: none, the stamps alone tell
        bool read_while_watched = false;  // whether the watch was there when the folder was read
        std::uint64_t changes = 0;        // counts the changes taken in to its names, owner or mode
        bool lost = false;         // the watch lost track, or an entry was gone unreported: read the folder again
        bool check_stamp = false;  // the folder's own attributes changed: look at its stamp
        // Reports were taken in since the stamp was last looked at: they explain a
        // stamp that moved meanwhile (a journal made and removed moves it).
        bool reported_since_stamp = false;
        std::chrono::steady_clock::time_point stamp_checked{};  // when the stamp was last looked at
        // Names the watch reported since the last look-up, in the order reported,
        // each with whether that report said it went (removed or moved away).
        std::vector<std::pair<std::string, bool>> reported;
        // Made from the listing when first asked for: the views (not a root, a root)
        // and every name by its upper case, each list sorted. A view whose names
        // changed waits in `earlier` until asked for, so that the new one takes the
        // entries it already knows from it instead of asking the host again.
        FolderView views[2];
        bool has_view[2] = {false, false};
        FolderView earlier[2];
        std::vector<std::uint32_t> by_upper;  // the places of the listing's names, in upper-case order
        bool has_by_upper = false;
    };
    using Clock = std::chrono::steady_clock;
    // How far what is kept of a folder can be trusted without asking the host.
    enum class Freshness {
        unknown,   // never read, not read to its end, or in doubt (the watch lost track): to be read in full
        reported,  // watched, its stamp looked at within the second: its reports are all there is to take in
        watched,   // watched, but its stamp is to be looked at (a second has passed, or its attributes changed)
        stamped,   // not watched: its device, inode and settled time stamp tell
    };
    static Freshness freshness_of(const Kept& kept, Clock::time_point now);
    // What is kept of the folder, brought up to date first.
    Kept& current(const std::filesystem::path& folder);
    void read_in_full(const std::filesystem::path& folder, Kept& kept);
    // Takes the watch's reports into the folders they concern.
    void take_reports();
    // Takes the reported names into what is kept of the folder.
    void apply_reports(Kept& kept);
    void start_watch(const std::filesystem::path& folder, Kept& kept);
    void stop_watch(const std::filesystem::path& folder, Kept& kept);

    std::unordered_map<std::string, Kept> folders_;
    // The DOS names of each folder's host names, for the whole run.
    std::unordered_map<std::string, FolderNames> names_;
    bool watching_ = true;             // whether folders are ever watched (an instance could be had)
    bool watch_now_ = false;           // whether folders are watched from now on
    std::uint64_t stamp_lookups_ = 0;  // look-ups answered by an unwatched folder's stamp
    bool by_call_ = false;             // whether reports are taken once a DOS call
    bool reports_due_ = true;          // whether they are still to be taken in this call
    int inotify_ = -1;                 // opened with the first watch
    std::unordered_map<int, std::vector<std::string>> watched_;  // the folders of each watch
    std::uint64_t full_reads_ = 0;
    std::uint64_t drops_ = 0;  // folders dropped (invalidate): a mark of one may name it no more
};

}  // namespace zum::hostpc
