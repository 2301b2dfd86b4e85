// The hostile runs that need root: the cases of the table (hostile_runs.cpp) that
// switch to an ordinary user or change owners, and a whole hostile sandbox before
// and after a run. As another user they skip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/program/hostile_runs.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using namespace hostile;

INSTANTIATE_TEST_SUITE_P(HostileRunsAsRoot, HostileRun, ::testing::ValuesIn(cases_where(true)), name_of);
INSTANTIATE_TEST_SUITE_P(StartStatesAsRoot, StartState, ::testing::ValuesIn(start_states_where(true)),
                         start_state_name);
INSTANTIATE_TEST_SUITE_P(LogsAsRoot, LogWrites, ::testing::ValuesIn(log_rows_where(true)), log_row_name);

// An upload folder that anyone may write (mode 1777), filled by another user with
// everything an attacker would put there: programs under every name the
// interpreter could look for, links out of the drive to a file, a folder and a
// program, a link to another archiver, a FIFO and a device node under archive
// names, and archives under DOS's device names. After a run as root, every archive
// is stamped, and nothing else below the sandbox has changed: no file outside the
// archive folder, no link, no planted file; no planted program ran and nothing new
// appeared.
TEST(HostileSandbox, NothingButTheArchivesChangesAndOnlyTheArchiverRuns) {
    if (!running_as_root()) GTEST_SKIP() << "needs root: makes a device node and files of another owner";
    Sandbox box;
    box.add_archive(box.zips / "nul.zip");
    box.add_archive(box.zips / "CON.ZIP");
    box.add_archive(box.zips / "Summer Photos.zip");
    for (const char* name : {"PKZIP.EXE", "PKZIP.COM", "pkzip", "COMMAND.COM", "xz", "sh"})
        plant_program(box.zips / name, box.marker);
    plant_program(box.outside / "PKZIP.EXE", box.marker);
    fs::create_symlink(box.outside / "PKZIP.EXE", box.zips / "pkzip.bat");
    fs::create_symlink("/usr/bin/xz", box.zips / "pkzip.exe");
    fs::create_symlink("../../outside/SECRET.ZIP", box.zips / "OUT.ZIP");
    fs::create_symlink(box.outside, box.zips / "AWAY");
    fs::create_symlink(box.outside, box.zips / "AWAY.ZIP");
    ASSERT_EQ(::mkfifo((box.zips / "FIFO.ZIP").c_str(), 0666), 0);
    ASSERT_EQ(::mkfifo((box.zips / "AUX").c_str(), 0666), 0);
    ASSERT_EQ(::mknod((box.zips / "DEV.ZIP").c_str(), S_IFCHR | 0666, ::makedev(1, 5)), 0);  // /dev/zero
    chown_tree(box.zips, kNobody);
    ASSERT_EQ(::chown(box.zips.c_str(), 0, 0), 0);
    fs::permissions(box.zips, fs::perms::all | fs::perms::sticky_bit);

    const auto before = tree_of(box.top.path());
    const Outcome out = run_zum(box, Start{});
    SCOPED_TRACE("log:\n" + out.log + "\nerrors:\n" + out.errors);
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(error_of(out.log), "");
    EXPECT_FALSE(fs::exists(box.marker)) << "a planted program ran: " << read_host_file(box.marker);
    for (const auto& archive : box.archives) EXPECT_EQ(zip_archive_comment(archive), kNewComment) << archive;

    auto after = tree_of(box.top.path());
    after.erase("rc.txt");
    std::set<std::string> changed;
    for (const auto& archive : box.archives) changed.insert(fs::relative(archive, box.top.path()).string());
    for (const auto& [name, what] : before) {
        if (changed.count(name) != 0) continue;
        ASSERT_EQ(after.count(name), 1u) << name << " went away";
        EXPECT_EQ(after[name], what) << name << " changed";
    }
    for (const auto& [name, what] : after) EXPECT_EQ(before.count(name), 1u) << name << " appeared";
    struct stat st {};
    ASSERT_EQ(::lstat((box.zips / "DEV.ZIP").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace zum::test
