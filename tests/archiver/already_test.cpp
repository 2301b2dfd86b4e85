// An archive that already carries the comment: the stand-in compares before it opens
// anything for writing, so it needs no write access (a read-only file, folder or mount
// is a success) and makes no write and no sync at all. A journal left by a crash is
// still acted on first wherever its folder can be written, and one that shows a stamp
// cut short is never passed over.

#include "tests/archiver/archive_fixture.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace zum::pkzip::test {
namespace {

const Bytes kComment = "Already here.\r\n";

enum class Left { none, finished, cut_short };  // what an earlier stamp of kComment left
enum class Place { writable, read_only_file, read_only_folder, read_only_mount };

struct AlreadyCase {
    const char* name;
    Left left;
    Place place;
    int status;
    bool journal_stays;
    const char* said = "";         // part of what the run says on standard error
    bool removes_journal = false;  // the one change allowed: the journal's removal
};

void PrintTo(const AlreadyCase& c, std::ostream* os) { *os << c.name; }

const AlreadyCase kAlreadyCases[] = {
    {"AWritableArchive", Left::none, Place::writable, 0, false},
    {"AReadOnlyFile", Left::none, Place::read_only_file, 0, false},
    {"AReadOnlyFolder", Left::none, Place::read_only_folder, 0, false},
    {"AReadOnlyMount", Left::none, Place::read_only_mount, 0, false},
    // The stamp was whole but its journal's removal was lost: the journal goes first.
    {"AFinishedStampsJournal", Left::finished, Place::writable, 0, false, "", true},
    {"AFinishedStampsJournalOnAReadOnlyFile", Left::finished, Place::read_only_file, 0, false, "", true},
    // Where it cannot go, the archive is whole all the same, and carries the comment.
    {"AFinishedStampsJournalOnAReadOnlyMount", Left::finished, Place::read_only_mount, 0, true},
    // A stamp cut short only its replay undoes, and a read-only mount forbids that.
    {"AStampCutShortOnAReadOnlyMount", Left::cut_short, Place::read_only_mount, 1, true, "cut short"},
};

// The calls of a traced run that write or sync anything but its own output.
std::vector<std::string> writing_calls(const fs::path& trace, bool journal_removal_allowed) {
    std::ifstream in(trace);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
        const auto has = [&](const char* text) { return line.find(text) != std::string::npos; };
        const bool opens_to_write =
            (has("openat(") || has("openat2(")) && !has("= -1") && (has("O_RDWR") || has("O_WRONLY") || has("O_CREAT"));
        const bool writes = has("pwrite64(") || has("ftruncate(") || has("fsync(") || has("fdatasync(") ||
                            has("rename") || (has("write(") && !has("write(1,") && !has("write(2,"));
        const bool removes = has("unlink");
        if (opens_to_write || writes || (removes && !(journal_removal_allowed && has("pkzip-journal"))))
            found.push_back(line);
    }
    return found;
}

class AlreadyCarried : public ::testing::TestWithParam<AlreadyCase> {
protected:
    void TearDown() override {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
        if (!folder_.empty()) fs::permissions(folder_, fs::perms(0755));
    }

    TempFolder dir_;
    fs::path folder_;
    bool mounted_ = false;
};

TEST_P(AlreadyCarried, SucceedsWithoutAWriteOrASync) {
    const AlreadyCase& c = GetParam();
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace a program here";
    const bool as_nobody = c.place == Place::read_only_folder && running_as_root();
    if ((c.place == Place::read_only_mount || as_nobody) && !running_as_root())
        GTEST_SKIP() << "not root: a read-only mount needs root";
    folder_ = dir_ / "zips";
    fs::create_directory(folder_);
    if (c.place == Place::read_only_mount) {
        if (mount("archiver-test", folder_.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here";
        mounted_ = true;
    }
    const fs::path archive = folder_ / "A.ZIP";
    const Bytes bare = make_base_archive(dir_ / "BARE.ZIP");
    const std::uint64_t record_pos = bare.size() - 22;
    write_bytes(archive, with_comment(bare, record_pos, Bytes(2000, 'o')));
    const char* point = c.left == Left::finished ? "the journal's removal, before" : "the length field, after";
    if (c.left == Left::none) {
        write_bytes(archive, with_comment(bare, record_pos, kComment));
    } else {
        // The fault build's points are counted; find the one named.
        for (long n = 1;; ++n) {
            ASSERT_LT(n, 60) << "no fault point " << point;
            const RunResult r = run_pkzip_stopped(archive, kComment, n);
            if (r.err.find(std::string(": ") + point + "\n") != Bytes::npos) break;
            write_bytes(archive, with_comment(bare, record_pos, Bytes(2000, 'o')));
            for (const std::string& journal : journals_in(folder_)) fs::remove(folder_ / journal);
        }
        ASSERT_TRUE(fs::exists(journal_of(archive)));
    }
    const Bytes before = read_bytes(archive);

    std::vector<std::string> argv = {"strace", "-f", "-qq", "-o", (dir_ / "trace").string()};
    if (c.place == Place::read_only_file) fs::permissions(archive, fs::perms(0444));
    if (c.place == Place::read_only_folder) fs::permissions(folder_, fs::perms(0555));
    if (as_nobody) {
        fs::permissions(dir_.path(), fs::perms(0755));
        argv.insert(argv.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        if (run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "test", "-r", archive.string()})
                .status != 0)
            GTEST_SKIP() << "nobody cannot reach " << archive << ": a folder above is closed";
    }
    if (c.place == Place::read_only_mount) {
        ASSERT_EQ(mount("archiver-test", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    argv.insert(argv.end(), {PKZIP_PATH, "-z", "-q", archive.string()});

    // A build with AddressSanitizer: its leak check cannot work under ptrace.
    const RunResult r = run(argv, kComment, {{"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(c.said), Bytes::npos) << r.err;
    }
    EXPECT_TRUE(same_bytes(before, read_bytes(archive)));
    EXPECT_EQ(fs::exists(journal_of(archive)), c.journal_stays);
    const std::vector<std::string> writes = writing_calls(dir_ / "trace", c.removes_journal);
    EXPECT_TRUE(writes.empty()) << "it wrote or synced:\n" << writes.front();
    if (c.status == 0 && c.left == Left::none) {
        expect_stamped(archive, bare, record_pos, kComment, dir_ / "BARE.ZIP");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AlreadyCarried, ::testing::ValuesIn(kAlreadyCases),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace zum::pkzip::test
