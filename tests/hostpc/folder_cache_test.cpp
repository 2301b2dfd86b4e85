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
#include "tests/support/test_pc.h"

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

// An entry's size as DOS reads it: the entry examined first.
std::uint32_t size_seen(hostpc::FolderView& view, const fs::path& folder, std::size_t index) {
    hostpc::examine_entry(folder, view.entries[index]);
    return view.entries[index].size;
}

using Watching = hostpc::FolderCache::Watching;

TEST(FolderCache, WithoutAWatchASettledFolderIsKeptAndDosOwnChangesDropItAtOnce) {
    TempFolder f;
    f.write("A.TXT", "x");
    set_changed(f.path(), -60);
    hostpc::FolderCache cache(Watching::stamps_only);
    EXPECT_EQ(host_names(cache.view(f.path(), true)), Names{"A.TXT"});
    add_unseen(f, "B.TXT");
    // Not read again per look-up, by the view or the name search.
    EXPECT_EQ(host_names(cache.view(f.path(), true)), Names{"A.TXT"});
    EXPECT_TRUE(cache.matches(f.path(), "b.txt").names.empty());
    cache.invalidate(f.path());
    EXPECT_EQ(cache.matches(f.path(), "b.txt").names, Names{"B.TXT"});
    EXPECT_EQ(host_names(cache.view(f.path(), true)), (Names{"A.TXT", "B.TXT"}));
}

TEST(FolderCache, WithoutAWatchAFolderWhoseStampHasNotSettledIsReadAgainOnEveryLookUp) {
    TempFolder f;
    f.write("A.TXT", "x");
    set_changed(f.path(), 30);  // ahead of the clock: not settled for a while
    hostpc::FolderCache cache(Watching::stamps_only);
    EXPECT_EQ(host_names(cache.view(f.path(), true)), Names{"A.TXT"});
    EXPECT_TRUE(cache.matches(f.path(), "B.TXT").names.empty());
    add_unseen(f, "B.TXT");
    EXPECT_EQ(cache.matches(f.path(), "B.TXT").names, Names{"B.TXT"});
    add_unseen(f, "C.TXT");
    EXPECT_EQ(host_names(cache.view(f.path(), true)), (Names{"A.TXT", "B.TXT", "C.TXT"}));
}

class EitherWay : public ::testing::TestWithParam<Watching> {};

TEST_P(EitherWay, AnotherFolderInThePlaceOfAKeptOneIsReadEvenWithTheSameStamp) {
    TempFolder place;
    const fs::path folder = place.path() / "ZIPS";
    place.write("ZIPS/OLD.ZIP", "x");
    set_changed(folder, -60);
    hostpc::FolderCache cache(GetParam());
    EXPECT_EQ(host_names(cache.view(folder, false)), (Names{".", "..", "OLD.ZIP"}));
    const timespec stamp = changed_of(folder);
    fs::rename(folder, place.path() / "ZIPS.OLD");
    place.write("ZIPS/NEW.ZIP", "x");
    const timespec same[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), same, 0), 0);
    EXPECT_EQ(host_names(cache.view(folder, false)), (Names{".", "..", "NEW.ZIP"}));
}

// A watched folder takes in what other processes do to it by name, however its
// stamp looks, and is not read again for it.
TEST(FolderCache, AWatchedFolderTakesInEachReportedNameWithoutReadingTheFolderAgain) {
    TempFolder f;
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) f.write(name, "x");
    set_changed(f.path(), -60);
    hostpc::FolderCache cache(Watching::at_once);
    EXPECT_EQ(host_names(cache.view(f.path(), true)), (Names{"A.ZIP", "B.ZIP", "C.ZIP"}));
    ASSERT_EQ(cache.full_reads(), 1u);

    // A journal made and removed beside an archive, and the archive written: the
    // same names, the archive's new size, no read of the folder.
    f.write(".B.ZIP.pkzip-journal", "journal");
    f.write("B.ZIP", "longer");
    fs::remove(f.path() / ".B.ZIP.pkzip-journal");
    hostpc::FolderView& same = cache.view(f.path(), true);
    EXPECT_EQ(host_names(same), (Names{"A.ZIP", "B.ZIP", "C.ZIP"}));
    // The written archive is asked about again only when it is read.
    EXPECT_FALSE(same.entries[1].examined);
    EXPECT_EQ(size_seen(same, f.path(), 1), 6u);
    EXPECT_EQ(cache.full_reads(), 1u);

    // Names added (one the stamp does not show), removed and renamed.
    add_unseen(f, "AB.ZIP");
    fs::remove(f.path() / "C.ZIP");
    fs::rename(f.path() / "A.ZIP", f.path() / "a long name.zip");
    hostpc::FolderView& changed = cache.view(f.path(), true);
    EXPECT_EQ(host_names(changed), (Names{"AB.ZIP", "B.ZIP", "a long name.zip"}));
    EXPECT_EQ(changed.entries[2].dos_name, "ALONGN~1.ZIP");
    EXPECT_EQ(size_seen(changed, f.path(), 1), 6u);
    EXPECT_EQ(cache.matches(f.path(), "ab.zip").names, Names{"AB.ZIP"});
    EXPECT_TRUE(cache.matches(f.path(), "C.ZIP").names.empty());
    EXPECT_EQ(cache.full_reads(), 1u);

    // A name removed and made again is there, by its last report; one made and
    // moved away is not, the name it moved to is.
    fs::remove(f.path() / "AB.ZIP");
    f.write("AB.ZIP", "again");
    f.write("D.ZIP", "x");
    fs::rename(f.path() / "D.ZIP", f.path() / "E.ZIP");
    hostpc::FolderView& again = cache.view(f.path(), true);
    EXPECT_EQ(host_names(again), (Names{"AB.ZIP", "B.ZIP", "E.ZIP", "a long name.zip"}));
    EXPECT_EQ(size_seen(again, f.path(), 0), 5u);
    EXPECT_EQ(cache.full_reads(), 1u);
}

// An entry is asked about when it is first read; one found gone with nothing said
// of it puts the folder in doubt, and it is read again. Unwatched: the file removed
// and the folder's stamp put back. Watched: the folder above renamed and another
// put in its place, which the folder's own watch does not hear of.
TEST_P(EitherWay, AnEntryFoundGoneUnreportedMakesTheFolderBeReadAgain) {
    TempFolder f;
    const fs::path folder = f.path() / "drive" / "ZIPS";
    fs::create_directories(folder);
    for (const char* name : {"A.ZIP", "B.ZIP"}) f.write(std::string("drive/ZIPS/") + name, "x");
    set_changed(folder, -60);
    hostpc::FolderCache cache(GetParam());
    hostpc::FolderView& first = cache.view(folder, true);
    EXPECT_EQ(host_names(first), (Names{"A.ZIP", "B.ZIP"}));
    EXPECT_FALSE(first.entries[0].examined);
    if (GetParam() == Watching::stamps_only) {
        const timespec before = changed_of(folder);
        fs::remove(folder / "B.ZIP");
        const timespec same[2] = {before, before};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), same, 0), 0);
    } else {
        fs::rename(f.path() / "drive", f.path() / "drive.gone");
        fs::create_directories(folder);
        f.write("drive/ZIPS/A.ZIP", "x");
    }
    hostpc::FolderView& kept = cache.view(folder, true);
    ASSERT_EQ(host_names(kept), (Names{"A.ZIP", "B.ZIP"}));
    hostpc::examine_entry(folder, kept.entries[1]);
    EXPECT_TRUE(kept.entries[1].gone);
    const auto reads = cache.full_reads();
    cache.doubt(folder);
    EXPECT_EQ(host_names(cache.view(folder, true)), Names{"A.ZIP"});
    EXPECT_EQ(cache.full_reads(), reads + 1);
}

// What the watch cannot tell (a stamp changed without a reported name, the folder
// moved away) makes the folder be read in full.
TEST(FolderCache, AWatchedFolderIsReadInFullWhenTheWatchCannotTellWhatChanged) {
    TempFolder place;
    const fs::path folder = place.path() / "ZIPS";
    place.write("ZIPS/A.ZIP", "x");
    hostpc::FolderCache cache(Watching::at_once);
    EXPECT_EQ(host_names(cache.view(folder, true)), Names{"A.ZIP"});
    set_changed(folder, -30);
    EXPECT_EQ(host_names(cache.view(folder, true)), Names{"A.ZIP"});
    EXPECT_EQ(cache.full_reads(), 2u);
    fs::rename(folder, place.path() / "ZIPS.OLD");
    place.write("ZIPS/B.ZIP", "x");
    EXPECT_EQ(host_names(cache.view(folder, true)), Names{"B.ZIP"});
    EXPECT_EQ(cache.full_reads(), 3u);
    place.write("ZIPS/C.ZIP", "x");
    EXPECT_EQ(host_names(cache.view(folder, true)), (Names{"B.ZIP", "C.ZIP"}));
    EXPECT_EQ(cache.full_reads(), 3u);
}

// Reports taken in between two looks at a watched folder's stamp explain the stamp
// they moved: the next look keeps the new stamp and reads nothing, and a stamp
// moved after that without a report is still caught. (The folder's own
// attributes changed, here by a chmod that leaves its stamp alone, make the next
// look-up look at the stamp, as a second gone by does.)
TEST(FolderCache, AStampMovedByReportedNamesIsKeptWithoutReadingTheFolderAgain) {
    TempFolder place;
    const fs::path folder = place.path() / "ZIPS";
    place.write("ZIPS/A.ZIP", "x");
    set_changed(folder, -60);
    hostpc::FolderCache cache(Watching::at_once);
    EXPECT_EQ(host_names(cache.view(folder, true)), Names{"A.ZIP"});
    ASSERT_EQ(cache.full_reads(), 1u);
    for (int archive = 0; archive < 3; ++archive) {
        // A stamp's journal made and removed: the folder's stamp moves, and the
        // reports are taken in by the next look-up.
        place.write("ZIPS/.A.ZIP.pkzip-journal", "journal");
        fs::remove(folder / ".A.ZIP.pkzip-journal");
        EXPECT_EQ(host_names(cache.view(folder, true)), Names{"A.ZIP"});
        ASSERT_EQ(::chmod(folder.c_str(), archive % 2 == 0 ? 0750 : 0755), 0);
        EXPECT_EQ(host_names(cache.view(folder, true)), Names{"A.ZIP"});
        EXPECT_EQ(cache.full_reads(), 1u) << "after archive " << archive;
    }
    // A stamp that moves with nothing reported is a change the watch cannot see
    // (another machine's, on a network file system): the folder is read again.
    set_changed(folder, -30);
    EXPECT_EQ(host_names(cache.view(folder, true)), Names{"A.ZIP"});
    EXPECT_EQ(cache.full_reads(), 2u);
}

// Two paths to one folder share one watch, and each hears what changes.
TEST(FolderCache, TwoPathsToOneFolderEachTakeInItsChanges) {
    TempFolder f;
    f.write("ZIPS/A.ZIP", "x");
    hostpc::FolderCache cache(Watching::at_once);
    const fs::path plain = f.path() / "ZIPS", other = f.path() / "ZIPS" / ".." / "ZIPS";
    EXPECT_EQ(host_names(cache.view(plain, true)), Names{"A.ZIP"});
    EXPECT_EQ(host_names(cache.view(other, true)), Names{"A.ZIP"});
    f.write("ZIPS/B.ZIP", "x");
    EXPECT_EQ(host_names(cache.view(plain, true)), (Names{"A.ZIP", "B.ZIP"}));
    EXPECT_EQ(host_names(cache.view(other, true)), (Names{"A.ZIP", "B.ZIP"}));
    cache.invalidate(plain);
    f.write("ZIPS/C.ZIP", "x");
    EXPECT_EQ(host_names(cache.view(other, true)), (Names{"A.ZIP", "B.ZIP", "C.ZIP"}));
    EXPECT_EQ(cache.full_reads(), 2u);
    EXPECT_EQ(host_names(cache.view(plain, true)), (Names{"A.ZIP", "B.ZIP", "C.ZIP"}));
    EXPECT_EQ(cache.full_reads(), 3u);
}

// On the PC, folders are watched only once one of them has changed: a run over
// folders that hold still makes no watch at all.
TEST(FolderCache, FoldersAreWatchedOnceOneOfThemHasChanged) {
    TempFolder f;
    f.write("ZIPS/A.ZIP", "x");
    f.write("TOOLS/RUN", "x");
    set_changed(f.path() / "ZIPS", -60);
    set_changed(f.path() / "TOOLS", -60);
    hostpc::FolderCache cache;
    EXPECT_EQ(host_names(cache.view(f.path() / "ZIPS", true)), Names{"A.ZIP"});
    EXPECT_EQ(host_names(cache.view(f.path() / "TOOLS", true)), Names{"RUN"});
    EXPECT_EQ(host_names(cache.view(f.path() / "ZIPS", true)), Names{"A.ZIP"});
    EXPECT_FALSE(cache.watches());
    // The archive folder changes: read again, and watched from then on.
    f.write("ZIPS/B.ZIP", "x");
    set_changed(f.path() / "ZIPS", -30);
    EXPECT_EQ(host_names(cache.view(f.path() / "ZIPS", true)), (Names{"A.ZIP", "B.ZIP"}));
    EXPECT_TRUE(cache.watches());
    EXPECT_EQ(cache.full_reads(), 3u);
    f.write("ZIPS/.B.ZIP.journal", "x");
    fs::remove(f.path() / "ZIPS" / ".B.ZIP.journal");
    f.write("ZIPS/C.ZIP", "x");
    EXPECT_EQ(host_names(cache.view(f.path() / "ZIPS", true)), (Names{"A.ZIP", "B.ZIP", "C.ZIP"}));
    // The other folder, unchanged, is watched at its next look-up.
    EXPECT_EQ(host_names(cache.view(f.path() / "TOOLS", true)), Names{"RUN"});
    add_unseen(f, "TOOLS/RUN2");
    EXPECT_EQ(host_names(cache.view(f.path() / "TOOLS", true)), (Names{"RUN", "RUN2"}));
    EXPECT_EQ(cache.full_reads(), 3u);
}

// Folders that hold still are watched too once many look-ups have been answered by
// their stamps; then a change the stamp does not show is still seen.
TEST(FolderCache, FoldersThatHoldStillAreWatchedAfterManyLookUps) {
    TempFolder f;
    f.write("ZIPS/A.ZIP", "x");
    set_changed(f.path() / "ZIPS", -60);
    hostpc::FolderCache cache;
    int lookups = 0;
    while (!cache.watches() && lookups < 20000) {
        EXPECT_EQ(host_names(cache.view(f.path() / "ZIPS", true)), Names{"A.ZIP"});
        ++lookups;
    }
    EXPECT_TRUE(cache.watches());
    EXPECT_GT(lookups, 1000);
    EXPECT_LT(lookups, 20000);
    add_unseen(f, "ZIPS/B.ZIP");
    EXPECT_EQ(host_names(cache.view(f.path() / "ZIPS", true)), (Names{"A.ZIP", "B.ZIP"}));
    EXPECT_EQ(cache.full_reads(), 1u);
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

INSTANTIATE_TEST_SUITE_P(FolderCache, EitherWay, ::testing::Values(Watching::at_once, Watching::stamps_only),
                         [](const auto& watching) {
                             return std::string(watching.param == Watching::at_once ? "Watched" : "StampsOnly");
                         });

}  // namespace
}  // namespace zum::test
