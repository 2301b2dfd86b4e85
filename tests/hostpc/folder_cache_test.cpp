// The folder cache that DOS's 8.3 views and the interpreter's program search share:
// when a kept folder is read again, and how names match without regard to case.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "hostpc/kernel/folder_cache.h"
#include "test_pc.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

// Sets a folder's modification time, seconds from now, with a nanosecond part so
// that the stamp comes from a fine clock.
void set_changed(const fs::path& folder, std::time_t from_now) {
    const timespec when[2] = {{::time(nullptr) + from_now, 500}, {::time(nullptr) + from_now, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), when, 0), 0);
}

timespec changed_of(const fs::path& folder) {
    struct stat st {};
    EXPECT_EQ(::stat(folder.c_str(), &st), 0);
    return st.st_mtim;
}

// Adds a file and puts the folder's time stamp back as it was: a change that the
// stamp does not show, as on a file system whose clock is coarser than the change.
void add_unseen(const TempFolder& f, const std::string& name) {
    const timespec before = changed_of(f.path());
    f.write(name, "x");
    const timespec same[2] = {before, before};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.path().c_str(), same, 0), 0);
}

std::vector<std::string> host_names(const hostpc::FolderView& view) {
    std::vector<std::string> names;
    for (const auto& e : view.entries) names.push_back(e.host_name);
    return names;
}

using Names = std::vector<std::string>;

TEST(FolderCache, ASettledFolderIsKeptAndDosOwnChangesDropItAtOnce) {
    TempFolder f;
    f.write("A.TXT", "x");
    set_changed(f.path(), -60);
    hostpc::FolderCache cache;
    EXPECT_EQ(host_names(cache.view(f.path(), true)), Names{"A.TXT"});
    add_unseen(f, "B.TXT");
    // Not read again per look-up, by the view or the name search.
    EXPECT_EQ(host_names(cache.view(f.path(), true)), Names{"A.TXT"});
    EXPECT_TRUE(cache.matches(f.path(), "b.txt").names.empty());
    cache.invalidate(f.path());
    EXPECT_EQ(cache.matches(f.path(), "b.txt").names, Names{"B.TXT"});
    EXPECT_EQ(host_names(cache.view(f.path(), true)), (Names{"A.TXT", "B.TXT"}));
}

TEST(FolderCache, AFolderWhoseStampHasNotSettledIsReadAgainOnEveryLookUp) {
    TempFolder f;
    f.write("A.TXT", "x");
    set_changed(f.path(), 30);  // ahead of the clock: not settled for a while
    hostpc::FolderCache cache;
    EXPECT_EQ(host_names(cache.view(f.path(), true)), Names{"A.TXT"});
    EXPECT_TRUE(cache.matches(f.path(), "B.TXT").names.empty());
    add_unseen(f, "B.TXT");
    EXPECT_EQ(cache.matches(f.path(), "B.TXT").names, Names{"B.TXT"});
    add_unseen(f, "C.TXT");
    EXPECT_EQ(host_names(cache.view(f.path(), true)), (Names{"A.TXT", "B.TXT", "C.TXT"}));
}

TEST(FolderCache, AnotherFolderInThePlaceOfAKeptOneIsReadEvenWithTheSameStamp) {
    TempFolder place;
    const fs::path folder = place.path() / "ZIPS";
    place.write("ZIPS/OLD.ZIP", "x");
    set_changed(folder, -60);
    hostpc::FolderCache cache;
    EXPECT_EQ(host_names(cache.view(folder, false)), (Names{".", "..", "OLD.ZIP"}));
    const timespec stamp = changed_of(folder);
    fs::rename(folder, place.path() / "ZIPS.OLD");
    place.write("ZIPS/NEW.ZIP", "x");
    const timespec same[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), same, 0), 0);
    EXPECT_EQ(host_names(cache.view(folder, false)), (Names{".", "..", "NEW.ZIP"}));
}

TEST(FolderCache, NamesMatchWithoutRegardToCaseTheExactOneFirstThenSorted) {
    TempFolder f;
    for (const char* name : {"tool", "Tool", "TOOL", "other"}) f.write(name, "x");
    hostpc::FolderCache cache;
    EXPECT_EQ(cache.matches(f.path(), "Tool").names, (Names{"Tool", "TOOL", "tool"}));
    EXPECT_EQ(cache.matches(f.path(), "tool").names, (Names{"tool", "TOOL", "Tool"}));
    EXPECT_EQ(cache.matches(f.path(), "tOOL").names, (Names{"TOOL", "Tool", "tool"}));
    EXPECT_TRUE(cache.matches(f.path(), "tools").names.empty());
    EXPECT_TRUE(cache.matches(f.path(), "tools").complete);
    // A folder that cannot be read says so, so that a caller may try the name itself.
    EXPECT_FALSE(cache.matches(f.path() / "none", "tool").complete);
}

}  // namespace
}  // namespace zum::test
