// The archive stays whole: links, owner and mode are kept; a full disk leaves it as
// it was. (Interruptions: interruption_test.cpp.)

#include "tests/archiver/archive_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

namespace zum::pkzip::test {
namespace {

const Bytes kNewComment = "Stamped.\r\n";

struct stat stat_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0);
    return st;
}

TEST(Links, HardLinkStaysOneFile) {
    TempFolder dir;
    Bytes before = make_base_archive(dir / "A.ZIP");
    fs::create_hard_link(dir / "A.ZIP", dir / "B.ZIP");

    ASSERT_EQ(run_pkzip({"-z", "-q", (dir / "B.ZIP").string()}, kNewComment).status, 0);
    EXPECT_EQ(stat_of(dir / "A.ZIP").st_ino, stat_of(dir / "B.ZIP").st_ino);
    EXPECT_EQ(stat_of(dir / "A.ZIP").st_nlink, 2u);
    expect_stamped(dir / "A.ZIP", before, before.size() - 22, kNewComment, dir / "B.ZIP", {.zipcmp = false});
}

TEST(Links, SymbolicLinkIsFollowedAndKept) {
    TempFolder dir;
    Bytes before = make_base_archive(dir / "REAL.ZIP");
    fs::copy_file(dir / "REAL.ZIP", dir / "ORIG.ZIP");
    fs::create_symlink("REAL.ZIP", dir / "LINK.ZIP");

    ASSERT_EQ(run_pkzip({"-z", "-q", (dir / "LINK.ZIP").string()}, kNewComment).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "LINK.ZIP"));
    EXPECT_EQ(fs::read_symlink(dir / "LINK.ZIP"), "REAL.ZIP");
    expect_stamped(dir / "REAL.ZIP", before, before.size() - 22, kNewComment, dir / "ORIG.ZIP");
}

// With ZUM_ARCHIVER_INSIDE naming a folder by its real path (the folder zum runs the
// archiver in), the archive is opened only below it: a link on the way may lead
// anywhere inside, never out, and a folder named that is reached through a link (one
// swapped in since zum looked) is refused; the journal is made, read and removed in
// the archive's own folder only.
using FolderChange = std::function<void(const fs::path& inside, const fs::path& outside)>;
struct InsideCase {
    const char* name;
    std::function<fs::path(const fs::path& inside, const fs::path& outside)> archive;  // the path handed over
    bool stamped;
    // Whether the folder is handed over as a link to it ("drive-link"), the
    // archive's path then made from the link unless it names the real folder.
    bool folder_through_link = false;
    // Done while the stand-in waits for the lock on ZIPS/A.ZIP, which the test holds
    // until then, and undone once the stand-in has ended.
    FolderChange while_waiting = nullptr;
    FolderChange undo = nullptr;
    // Done before the stand-in starts (and undone by `undo`).
    FolderChange before_run = nullptr;
};

void PrintTo(const InsideCase& c, std::ostream* os) { *os << c.name; }

// Runs the stand-in while the test holds the archive's lock; once the stand-in has
// opened the archive (and so waits for the lock), the change is made and the lock let go.
RunResult run_during_lock_wait(const std::vector<std::string>& argv, const Bytes& input,
                               const std::map<std::string, std::string>& env, const fs::path& archive,
                               const std::function<void()>& change) {
    const int lock = open(archive.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(flock(lock, LOCK_EX), 0);
    const int watch = inotify_init1(IN_CLOEXEC);
    EXPECT_GE(inotify_add_watch(watch, archive.c_str(), IN_OPEN), 0);
    RunResult result;
    std::thread runner([&] { result = run(argv, input, env); });
    pollfd opened{watch, POLLIN, 0};
    EXPECT_EQ(poll(&opened, 1, 10000), 1) << "the stand-in never opened the archive";
    change();
    close(lock);
    runner.join();
    close(watch);
    return result;
}

class InsideAFolder : public ::testing::TestWithParam<InsideCase> {};

// One case, with the stand-in given; `left_out` names a part the fault build leaves out.
void stamp_inside(const InsideCase& c, const std::string& program, const std::string& left_out) {
    TempFolder dir;
    const fs::path inside = dir / "drive";
    const fs::path outside = dir / "outside";
    fs::create_directories(inside / "ZIPS");
    fs::create_directories(outside);
    const Bytes in_before = make_base_archive(inside / "ZIPS" / "A.ZIP");
    const Bytes out_before = make_base_archive(outside / "B.ZIP");
    fs::copy_file(inside / "ZIPS" / "A.ZIP", dir / "ORIG.ZIP");
    fs::create_symlink("A.ZIP", inside / "ZIPS" / "NEAR.ZIP");
    fs::create_symlink(outside / "B.ZIP", inside / "ZIPS" / "FAR.ZIP");
    fs::create_symlink("../../outside/B.ZIP", inside / "ZIPS" / "UP.ZIP");
    fs::create_symlink(outside, inside / "ZIPS" / "AWAY");

    fs::create_symlink("ZIPS/A.ZIP", inside / "EVIL.ZIP");
    fs::create_directory_symlink(inside, dir / "drive-link");
    // What a journal of A.ZIP would be called, outside: never to be read or removed.
    const Bytes planted = "PKZIPJ2\n planted by an uploader";
    write_bytes(journal_of(outside / "A.ZIP"), planted);

    const fs::path handed = c.folder_through_link ? dir / "drive-link" : inside;
    const std::vector<std::string> argv = {program, "-z", "-q", c.archive(handed, outside).string()};
    std::map<std::string, std::string> env = {{"ZUM_ARCHIVER_INSIDE", handed.string()}};
    if (!left_out.empty()) env["PKZIP_FAULT_LEAVE_OUT"] = left_out;
    RunResult r;
    if (c.while_waiting) {
        r = run_during_lock_wait(argv, kNewComment, env, inside / "ZIPS" / "A.ZIP",
                                 [&] { c.while_waiting(inside, outside); });
    } else {
        if (c.before_run) c.before_run(inside, outside);
        r = run(argv, kNewComment, env);
    }
    if (c.undo) c.undo(inside, outside);
    EXPECT_EQ(read_bytes(outside / "B.ZIP"), out_before) << "the file outside was written";
    EXPECT_EQ(read_bytes(journal_of(outside / "A.ZIP")), planted) << "the file outside was read or removed";
    if (c.stamped) {
        EXPECT_EQ(r.status, 0) << r.err;
        expect_stamped(inside / "ZIPS" / "A.ZIP", in_before, in_before.size() - 22, kNewComment, dir / "ORIG.ZIP");
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("the folder it must lie in"), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(inside / "ZIPS" / "A.ZIP"), in_before);
    }
    EXPECT_TRUE(journals_in(inside / "ZIPS").empty());
    EXPECT_EQ(journals_in(outside), std::vector<std::string>{journal_of(outside / "A.ZIP").filename().string()});
}

// The same on the road of a kernel without openat2 (or a sandbox that forbids it),
// which walks down from the drive one folder at a time.
TEST_P(InsideAFolder, StampsOnlyBelowIt) {
    {
        SCOPED_TRACE("with openat2");
        stamp_inside(GetParam(), PKZIP_PATH, "");
    }
    SCOPED_TRACE("folder by folder");
    stamp_inside(GetParam(), PKZIP_FAULT_PATH, "openat2");
}

INSTANTIATE_TEST_SUITE_P(
    Links, InsideAFolder,
    ::testing::Values(
        InsideCase{"TheArchiveItself", [](const fs::path& in, const fs::path&) { return in / "ZIPS" / "A.ZIP"; }, true},
        InsideCase{"ALinkThatStaysInside", [](const fs::path& in, const fs::path&) { return in / "ZIPS" / "NEAR.ZIP"; },
                   true},
        InsideCase{"AnAbsoluteLinkOut", [](const fs::path& in, const fs::path&) { return in / "ZIPS" / "FAR.ZIP"; },
                   false},
        InsideCase{"ARelativeLinkOut", [](const fs::path& in, const fs::path&) { return in / "ZIPS" / "UP.ZIP"; },
                   false},
        InsideCase{"AFolderLinkOut", [](const fs::path& in, const fs::path&) { return in / "ZIPS" / "AWAY" / "B.ZIP"; },
                   false},
        InsideCase{"APathOutside", [](const fs::path&, const fs::path& out) { return out / "B.ZIP"; }, false},
        InsideCase{"DotsThatLeadOut",
                   [](const fs::path& in, const fs::path&) { return in / "ZIPS" / ".." / ".." / "outside" / "B.ZIP"; },
                   false},
        InsideCase{"DotsThatStayInside",
                   [](const fs::path& in, const fs::path&) { return in / "ZIPS" / ".." / "ZIPS" / "A.ZIP"; }, true},
        // A folder named through a link is not its real path: the link may have been
        // swapped in since zum looked.
        InsideCase{"TheFolderThroughALink", [](const fs::path& in, const fs::path&) { return in / "ZIPS" / "A.ZIP"; },
                   false, true},
        InsideCase{"TheFolderThroughALinkTheArchiveByItsRealPath",
                   [](const fs::path& in, const fs::path&) { return fs::canonical(in) / "ZIPS" / "A.ZIP"; }, false,
                   true},
        InsideCase{"TheFolderThroughALinkAndALinkOut",
                   [](const fs::path& in, const fs::path&) { return in / "ZIPS" / "FAR.ZIP"; }, false, true},
        // The folder zum named swapped for a link out before the stand-in starts, where
        // a file of the archive's name waits: it is refused, not stamped.
        InsideCase{"TheFolderItselfSwappedForALinkOutBeforeTheRun",
                   [](const fs::path& in, const fs::path&) { return in / "B.ZIP"; }, false, false, nullptr,
                   [](const fs::path& in, const fs::path&) {
                       fs::remove(in);
                       fs::rename(in.string() + ".real", in);
                   },
                   [](const fs::path& in, const fs::path& out) {
                       fs::rename(in, in.string() + ".real");
                       fs::create_directory_symlink(out, in);
                   }},
        // An uploader's link to the archive, and while the stand-in waits for the
        // archive's lock the folder it lies in is swapped for a link out, where a file
        // has the journal's name: the stamp goes on in the archive's own folder.
        InsideCase{"ItsFolderSwappedForALinkOutDuringTheLockWait",
                   [](const fs::path& in, const fs::path&) { return in / "EVIL.ZIP"; }, true, false,
                   [](const fs::path& in, const fs::path& out) {
                       fs::rename(in / "ZIPS", in / "ZIPS.REAL");
                       fs::create_directory_symlink(out, in / "ZIPS");
                   },
                   [](const fs::path& in, const fs::path&) {
                       fs::remove(in / "ZIPS");
                       fs::rename(in / "ZIPS.REAL", in / "ZIPS");
                   }}),
    [](const ::testing::TestParamInfo<InsideCase>& c) { return std::string(c.param.name); });

TEST(Ownership, OwnerModeAndInodeKept) {
    TempFolder dir;
    fs::path archive = dir / "A.ZIP";
    make_base_archive(archive);
    if (running_as_root()) {
        ASSERT_EQ(chown(archive.c_str(), 4321, 8765), 0);
    }
    ASSERT_EQ(chmod(archive.c_str(), 0604), 0);
    struct stat before = stat_of(archive);

    ASSERT_EQ(run_pkzip({"-z", "-q", archive.string()}, kNewComment).status, 0);
    struct stat after = stat_of(archive);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

// A small tmpfs of its own, filled up so that no page is left.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!running_as_root()) GTEST_SKIP() << "mounting a small file system needs root";
        mnt_ = dir_ / "mnt";
        fs::create_directory(mnt_);
        if (mount("archiver-test", mnt_.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here";
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) umount2(mnt_.c_str(), MNT_DETACH);
    }
    void fill_up() {
        int fd = open((mnt_ / "FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        Bytes block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {}
        close(fd);
    }
    TempFolder dir_;
    fs::path mnt_;
    bool mounted_ = false;
};

// The journal needs a page of its own: on a disk without one, every stamp is
// refused before the archive is touched.
TEST_F(FullDisk, NoRoomForTheJournalRefusesEveryStamp) {
    fs::path archive = mnt_ / "A.ZIP";
    Bytes bare = make_base_archive(archive);
    const Bytes with_old = with_comment(bare, bare.size() - 22, "A longer old comment.");
    write_bytes(archive, with_old);
    fill_up();

    for (const Bytes& comment : {Bytes(60000, 'g'), Bytes("Short.")}) {
        RunResult r = run_pkzip({"-z", "-q", archive.string()}, comment);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(archive.string()), Bytes::npos) << r.err;
        EXPECT_NE(r.err.find("journal"), Bytes::npos) << r.err;
        EXPECT_NE(r.err.find(std::strerror(ENOSPC)), Bytes::npos) << r.err;
        EXPECT_TRUE(same_bytes(with_old, read_bytes(archive)));
        EXPECT_TRUE(journals_in(mnt_).empty());
    }
}

// Room for the journal but not for the grown comment: the write that extends the file
// fails, the old tail is put back and the journal removed.
TEST_F(FullDisk, GrowingPastTheLastPageIsUndone) {
    fs::path archive = mnt_ / "A.ZIP";
    Bytes bare = make_base_archive(archive);
    fs::copy_file(archive, dir_ / "ORIG.ZIP");
    fill_up();
    // The journal of a 60,000-byte comment takes 15 pages; the comment would need 15 more.
    fs::resize_file(mnt_ / "FILLER", fs::file_size(mnt_ / "FILLER") - 16 * 4096);

    RunResult r = run_pkzip({"-z", "-q", archive.string()}, Bytes(60000, 'g'));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the comment"), Bytes::npos) << r.err;
    EXPECT_NE(r.err.find(std::strerror(ENOSPC)), Bytes::npos) << r.err;
    EXPECT_TRUE(same_bytes(bare, read_bytes(archive)));
    EXPECT_TRUE(journals_in(mnt_).empty());

    // Replacing within the file's own space needs no new pages beyond the journal's.
    ASSERT_EQ(run_pkzip({"-z", "-q", archive.string()}, "Short.").status, 0);
    expect_stamped(archive, bare, bare.size() - 22, "Short.", dir_ / "ORIG.ZIP");
}

}  // namespace
}  // namespace zum::pkzip::test
