// The folder cache: host folders read once and kept while their device, inode and
// settled time stamp stay the same; the 8.3 view and the case-blind name index
// made from a folder's listing when first asked for.
#include "hostpc/kernel/folder_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace zum::hostpc {

namespace {

// Whether a folder's time stamp was old enough at `now` that a later change would
// show in it: a change within the same tick of the file system's clock would not.
// A stamp with nanoseconds comes from a fine clock, one without may come from a
// file system that counts in two-second steps.
bool settled_at(const struct stat& st, const timespec& now) {
    const long long tick_ns = st.st_mtim.tv_nsec != 0 ? 20'000'000LL : 2'000'000'000LL;
    const long long age_ns =
        (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1'000'000'000LL + (now.tv_nsec - st.st_mtim.tv_nsec);
    return age_ns >= tick_ns;
}

}  // namespace

FolderCache::Kept& FolderCache::current(const std::filesystem::path& folder) {
    struct stat st {};
    const bool known = ::stat(folder.c_str(), &st) == 0;
    Kept& kept = folders_[folder.string()];
    if (known && kept.settled && kept.listing.error == 0 && kept.device == st.st_dev && kept.inode == st.st_ino &&
        kept.changed_sec == st.st_mtim.tv_sec && kept.changed_nsec == st.st_mtim.tv_nsec) {
        return kept;
    }
    // The clock is read before the folder: a change made while it is being read
    // then carries a stamp newer than the one kept.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // What was made from the old listing goes first, so that a large folder is
    // never held twice.
    kept.views[0] = kept.views[1] = FolderView{};
    kept.has_view[0] = kept.has_view[1] = false;
    kept.by_upper.clear();
    kept.has_by_upper = false;
    kept.listing = read_folder_listing(folder);
    kept.device = known ? st.st_dev : 0;
    kept.inode = known ? st.st_ino : 0;
    kept.changed_sec = known ? st.st_mtim.tv_sec : 0;
    kept.changed_nsec = known ? st.st_mtim.tv_nsec : 0;
    kept.settled = known && settled_at(st, now);
    return kept;
}

const FolderView& FolderCache::view(const std::filesystem::path& folder, bool is_root) {
    Kept& kept = current(folder);
    const int which = is_root ? 1 : 0;
    if (!kept.has_view[which]) {
        kept.views[which] = folder_view_of(folder, kept.listing, is_root);
        kept.has_view[which] = true;
    }
    return kept.views[which];
}

NameMatches FolderCache::matches(const std::filesystem::path& folder, const std::string& name) {
    Kept& kept = current(folder);
    if (!kept.has_by_upper) {
        kept.by_upper.clear();
        // The listing is sorted, so each list is too.
        for (const auto& host_name : kept.listing.names) kept.by_upper[upper(host_name)].push_back(host_name);
        kept.has_by_upper = true;
    }
    NameMatches found;
    found.complete = kept.listing.error == 0;
    const auto same = kept.by_upper.find(upper(name));
    if (same == kept.by_upper.end()) return found;
    found.names = same->second;
    const auto exact = std::find(found.names.begin(), found.names.end(), name);
    if (exact != found.names.end()) std::rotate(found.names.begin(), exact, exact + 1);
    return found;
}

void FolderCache::invalidate(const std::filesystem::path& folder) { folders_.erase(folder.string()); }

}  // namespace zum::hostpc
