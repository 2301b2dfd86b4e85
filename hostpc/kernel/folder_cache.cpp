// The folder cache: host folders read once and kept up to date by the names a watch
// reports (or, without a watch, while their device, inode and settled time stamp
// stay the same); the 8.3 view and the case-blind name index made from a folder's
// listing when first asked for.
#include "hostpc/kernel/folder_cache.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>

namespace zum::hostpc {

namespace {

// What a watch reports: names made, removed, moved in or out, written or given
// other attributes, and the folder itself going away or moving.
constexpr std::uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Reports that end a watch's knowledge of its folder.
constexpr std::uint32_t kLost = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// Whether a folder's time stamp was old enough at `now` that a later change would
// show in it: a change within the same tick of the file system's clock would not.
// A stamp with nanoseconds comes from a fine clock, one without may come from a
// file system that counts in two-second steps.
FolderStatus status_of(bool known, const struct stat& st) {
    FolderStatus status;
    status.known = known;
    status.is_folder = known && S_ISDIR(st.st_mode);
    status.owner = known ? st.st_uid : 0;
    status.mode = known ? st.st_mode : 0;
    return status;
}

std::chrono::nanoseconds since_epoch(const timespec& t) {
    return std::chrono::seconds{t.tv_sec} + std::chrono::nanoseconds{t.tv_nsec};
}

bool settled_at(const struct stat& st, const timespec& now) {
    using namespace std::chrono_literals;
    const auto tick = st.st_mtim.tv_nsec != 0 ? std::chrono::nanoseconds{20ms} : std::chrono::nanoseconds{2s};
    return since_epoch(now) - since_epoch(st.st_mtim) >= tick;
}

// How long a watched folder's own stamp is trusted before it is looked at again.
// The watch reports every change made on this machine at once; the stamp only
// catches what it cannot see, another machine's changes to a network file system,
// whose client keeps a folder's stamp for seconds anyway. So the program search
// does not look at every folder of PATH again before each child program.
constexpr std::chrono::seconds kStampCheckInterval{1};

// Looking at a folder's stamp costs a call of about 2 us; a watch costs nothing
// until zum ends, when the kernel takes some 17 ms to let the watches go. So many
// look-ups by stamp are made before folders that hold still are watched.
constexpr std::uint64_t kStampLookupsBeforeWatching = 8192;

}  // namespace

FolderCache::FolderCache(Watching watching)
    : watching_(watching != Watching::stamps_only), watch_now_(watching == Watching::at_once) {}

FolderCache::~FolderCache() {
    if (inotify_ >= 0) ::close(inotify_);
}

void FolderCache::pc_called(const PcCall& call) {
    if (call.vector != 0x21) return;
    const std::uint8_t f = call.ah;
    const bool on_a_handle = f == 0x3E || f == 0x3F || f == 0x40 || f == 0x42 || f == 0x44;
    if (on_a_handle) return;
    by_call_ = true;
    reports_due_ = true;
}

void FolderCache::start_watch(const std::filesystem::path& folder, Kept& kept) {
    if (!watching_ || !watch_now_ || kept.watch >= 0) return;
    if (inotify_ < 0) inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        watching_ = false;  // no instance left: the stamps alone tell
        return;
    }
    kept.watch = ::inotify_add_watch(inotify_, folder.c_str(), kWatched);
    // Two paths to one folder share its watch, and each hears its reports.
    if (kept.watch >= 0) watched_[kept.watch].push_back(folder.string());
}

void FolderCache::stop_watch(const std::filesystem::path& folder, Kept& kept) {
    if (kept.watch < 0) return;
    auto& paths = watched_[kept.watch];
    paths.erase(std::remove(paths.begin(), paths.end(), folder.string()), paths.end());
    if (paths.empty()) {
        ::inotify_rm_watch(inotify_, kept.watch);
        watched_.erase(kept.watch);
    }
    kept.watch = -1;
}

void FolderCache::take_reports() {
    if (inotify_ < 0 || (by_call_ && !reports_due_)) return;
    reports_due_ = false;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
        if (got <= 0) return;  // EAGAIN: nothing more reported
        // The kernel hands over as many reports as fit: room left for one more of
        // any length means none was waiting, and asking again would only hear so.
        const bool all_taken = sizeof buffer - static_cast<std::size_t>(got) >= sizeof(inotify_event) + NAME_MAX + 1;
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                // Reports were dropped: no folder can tell what it missed.
                for (auto& [path, kept] : folders_) kept.lost = kept.watch >= 0 || kept.lost;
                continue;
            }
            const auto paths = watched_.find(event.wd);
            if (paths == watched_.end()) continue;
            for (const auto& path : paths->second) {
                Kept& kept = folders_[path];
                if ((event.mask & kLost) != 0) {
                    kept.lost = true;
                } else if (event.len > 0) {
                    kept.reported.emplace_back(name, (event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0);
                } else {
                    kept.check_stamp = true;  // the folder's own stamp or mode was set
                }
            }
        }
        if (all_taken) return;
    }
}

void FolderCache::apply_reports(Kept& kept) {
    if (kept.reported.empty()) return;
    kept.reported_since_stamp = true;
    std::vector<std::string>& names = kept.listing.names;
    // Each name once, by its last report.
    std::stable_sort(kept.reported.begin(), kept.reported.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    bool names_changed = false;
    for (std::size_t r = 0; r < kept.reported.size(); ++r) {
        const std::string& name = kept.reported[r].first;
        if (r + 1 < kept.reported.size() && kept.reported[r + 1].first == name) continue;
        // A name whose last report says it went is gone (one made again since
        // comes in a later report); any other is there, and what the host shows
        // of it is asked when it is next looked at. (A journal made and removed
        // beside an archive, and the archive written, cost nothing here.)
        const bool went = kept.reported[r].second;
        const auto at = std::lower_bound(names.begin(), names.end(), name);
        const bool listed = at != names.end() && *at == name;
        if (!went && !listed) {
            names.insert(at, name);
            names_changed = true;
        } else if (went && listed) {
            names.erase(at);
            names_changed = true;
        } else if (!went) {
            // The same name, written or given other attributes: examined anew.
            for (FolderView& view : kept.views) {
                const std::size_t entry = entry_of_host_name(view, name);
                if (entry != FolderView::kNone) view.entries[entry].examined = false;
            }
        }
    }
    kept.reported.clear();
    if (!names_changed) return;
    ++kept.changes;
    // Names came or went: the view is made again from the entries already known
    // (the names that came get their 8.3 names; the others keep theirs).
    for (int which = 0; which < 2; ++which) {
        if (kept.has_view[which]) kept.earlier[which] = std::move(kept.views[which]);
        kept.views[which] = FolderView{};
        kept.has_view[which] = false;
    }
    kept.by_upper.clear();
    kept.has_by_upper = false;
}

void FolderCache::read_in_full(const std::filesystem::path& folder, Kept& kept) {
    ++full_reads_;
    ++kept.changes;
    // A folder changed under the PC: from now on folders are watched.
    if (kept.read) watch_now_ = true;
    // The watch starts before the folder is read: a change made while it is being
    // read is then reported, and taken in at the next look-up.
    if (kept.lost) stop_watch(folder, kept);
    start_watch(folder, kept);
    kept.read_while_watched = kept.watch >= 0;
    kept.lost = false;
    kept.reported.clear();
    kept.reported_since_stamp = false;
    // The clock and the stamp are read before the folder: a change made while it is
    // being read then carries a stamp newer than the one kept.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    const bool known = ::stat(folder.c_str(), &st) == 0;
    // What was made from the old listing goes first, so that a large folder is
    // never held twice.
    for (int which = 0; which < 2; ++which) {
        kept.views[which] = kept.earlier[which] = FolderView{};
        kept.has_view[which] = false;
    }
    kept.by_upper.clear();
    kept.has_by_upper = false;
    kept.listing = read_folder_listing(folder);
    kept.read = true;
    kept.device = known ? st.st_dev : 0;
    kept.inode = known ? st.st_ino : 0;
    kept.changed_sec = known ? st.st_mtim.tv_sec : 0;
    kept.changed_nsec = known ? st.st_mtim.tv_nsec : 0;
    kept.status = status_of(known, st);
    kept.settled = known && settled_at(st, now);
}

FolderCache::Freshness FolderCache::freshness_of(const Kept& kept, Clock::time_point now) {
    if (!kept.read || kept.lost || kept.listing.error != 0) return Freshness::unknown;
    if (kept.watch < 0) return Freshness::stamped;
    if (kept.check_stamp || now - kept.stamp_checked >= kStampCheckInterval) return Freshness::watched;
    return Freshness::reported;
}

FolderCache::Kept& FolderCache::current(const std::filesystem::path& folder) {
    take_reports();
    const auto now = Clock::now();
    // The folder's own string is the key: no copy is made of it to look it up.
    const auto kept_before = folders_.find(folder.native());
    Kept& kept = kept_before != folders_.end() ? kept_before->second : folders_[folder.native()];
    if (freshness_of(kept, now) == Freshness::reported) {
        apply_reports(kept);
        return kept;
    }
    // A folder kept from before the watches began is watched from now on; the
    // stamps tell whether it changed before that.
    if (kept.read && kept.watch < 0) start_watch(folder, kept);
    struct stat st {};
    const bool known = ::stat(folder.c_str(), &st) == 0;
    const FolderStatus status = status_of(known, st);
    if (status != kept.status) ++kept.changes;
    kept.status = status;
    const Freshness freshness = freshness_of(kept, now);
    const bool watched = freshness == Freshness::reported || freshness == Freshness::watched;
    const bool same_folder =
        known && freshness != Freshness::unknown && kept.device == st.st_dev && kept.inode == st.st_ino;
    const bool same_stamp = kept.changed_sec == st.st_mtim.tv_sec && kept.changed_nsec == st.st_mtim.tv_nsec;
    const bool seen_throughout = kept.read_while_watched || (kept.settled && same_stamp);
    // Reports waiting now or taken in since the stamp was last looked at (by a
    // look-up within the second) explain a stamp that moved.
    const bool reported = !kept.reported.empty() || kept.reported_since_stamp;
    if (same_folder && watched && seen_throughout && (same_stamp || reported)) {
        kept.read_while_watched = true;
        // Every change the stamp shows was reported by name.
        apply_reports(kept);
        kept.changed_sec = st.st_mtim.tv_sec;
        kept.changed_nsec = st.st_mtim.tv_nsec;
        kept.stamp_checked = now;
        kept.check_stamp = false;
        kept.reported_since_stamp = false;
        return kept;
    }
    if (same_folder && freshness == Freshness::stamped && kept.settled && same_stamp) {
        kept.stamp_checked = now;
        // Folders that hold still are watched too once their stamps have cost
        // about what a watch's end costs: a long run then asks the host no more.
        if (++stamp_lookups_ == kStampLookupsBeforeWatching) watch_now_ = true;
        return kept;
    }
    read_in_full(folder, kept);
    kept.stamp_checked = now;
    kept.check_stamp = false;
    return kept;
}

FolderView& FolderCache::view(const std::filesystem::path& folder, bool is_root) {
    Kept& kept = current(folder);
    const int which = is_root ? 1 : 0;
    if (!kept.has_view[which]) {
        const FolderView* earlier = kept.earlier[which].entries.empty() ? nullptr : &kept.earlier[which];
        kept.views[which] = folder_view_of(folder, kept.listing, is_root, earlier, false, &names_[folder.native()]);
        kept.earlier[which] = FolderView{};
        kept.has_view[which] = true;
    }
    return kept.views[which];
}

const FolderNames* FolderCache::names(const std::filesystem::path& folder) const {
    const auto names = names_.find(folder.native());
    return names == names_.end() ? nullptr : &names->second;
}

NameMatches FolderCache::matches(const std::filesystem::path& folder, const std::string& name) {
    Kept& kept = current(folder);
    const std::vector<std::string>& listed = kept.listing.names;
    if (!kept.has_by_upper) {
        // Stable, over the sorted listing: the names of one upper case stay sorted.
        kept.by_upper.resize(listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) kept.by_upper[i] = static_cast<std::uint32_t>(i);
        std::stable_sort(kept.by_upper.begin(), kept.by_upper.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return less_in_upper_case(listed[a], listed[b]); });
        kept.has_by_upper = true;
    }
    NameMatches found;
    found.complete = kept.listing.error == 0;
    found.folder = kept.status;
    const auto first =
        std::lower_bound(kept.by_upper.begin(), kept.by_upper.end(), name,
                         [&](std::uint32_t at, const std::string& n) { return less_in_upper_case(listed[at], n); });
    const auto last = std::upper_bound(first, kept.by_upper.end(), name, [&](const std::string& n, std::uint32_t at) {
        return less_in_upper_case(n, listed[at]);
    });
    for (auto at = first; at != last; ++at) found.names.push_back(listed[*at]);
    const auto exact = std::find(found.names.begin(), found.names.end(), name);
    if (exact != found.names.end()) std::rotate(found.names.begin(), exact, exact + 1);
    return found;
}

bool FolderCache::is_there(const std::filesystem::path& folder) {
    const Kept& kept = current(folder);
    return kept.listing.opened || (kept.listing.error != ENOENT && kept.listing.error != ENOTDIR);
}

FolderCache::Mark FolderCache::mark(const std::filesystem::path& folder) const {
    const auto kept = folders_.find(folder.native());
    if (kept == folders_.end()) return Mark{};
    return Mark{&kept->second, kept->second.changes, drops_};
}

bool FolderCache::unchanged(const Mark& mark) {
    if (mark.kept == nullptr || mark.drops != drops_) return false;
    // The reports of the call so far, so that a folder's waiting ones count.
    take_reports();
    const Kept& kept = *static_cast<const Kept*>(mark.kept);
    return kept.changes == mark.changes && freshness_of(kept, Clock::now()) == Freshness::reported &&
           kept.reported.empty();
}

void FolderCache::doubt(const std::filesystem::path& folder) {
    const auto kept = folders_.find(folder.native());
    if (kept != folders_.end()) kept->second.lost = true;
}

void FolderCache::invalidate(const std::filesystem::path& folder) {
    const auto kept = folders_.find(folder.string());
    if (kept == folders_.end()) return;
    stop_watch(folder, kept->second);
    folders_.erase(kept);
    ++drops_;
}

}  // namespace zum::hostpc
