// The archive stays whole: links, owner and mode are kept, a full disk and an
// interruption at any write leave every member readable.

#include "archive_fixture.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

const Bytes new_comment = "Stamped.\r\n";

struct stat stat_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0);
    return st;
}

TEST(Links, HardLinkStaysOneFile) {
    TempDir dir;
    Bytes before = make_base_archive(dir / "A.ZIP");
    fs::create_hard_link(dir / "A.ZIP", dir / "B.ZIP");

    ASSERT_EQ(run_pkzip({"-z", "-q", (dir / "B.ZIP").string()}, new_comment).status, 0);
    EXPECT_EQ(stat_of(dir / "A.ZIP").st_ino, stat_of(dir / "B.ZIP").st_ino);
    EXPECT_EQ(stat_of(dir / "A.ZIP").st_nlink, 2u);
    expect_stamped(dir / "A.ZIP", before, before.size() - 22, new_comment, dir / "B.ZIP", {.zipcmp = false});
}

TEST(Links, SymbolicLinkIsFollowedAndKept) {
    TempDir dir;
    Bytes before = make_base_archive(dir / "REAL.ZIP");
    fs::copy_file(dir / "REAL.ZIP", dir / "ORIG.ZIP");
    fs::create_symlink("REAL.ZIP", dir / "LINK.ZIP");

    ASSERT_EQ(run_pkzip({"-z", "-q", (dir / "LINK.ZIP").string()}, new_comment).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "LINK.ZIP"));
    EXPECT_EQ(fs::read_symlink(dir / "LINK.ZIP"), "REAL.ZIP");
    expect_stamped(dir / "REAL.ZIP", before, before.size() - 22, new_comment, dir / "ORIG.ZIP");
}

TEST(Ownership, OwnerModeAndInodeKept) {
    TempDir dir;
    fs::path archive = dir / "A.ZIP";
    make_base_archive(archive);
    if (running_as_root()) {
        ASSERT_EQ(chown(archive.c_str(), 4321, 8765), 0);
    }
    ASSERT_EQ(chmod(archive.c_str(), 0604), 0);
    struct stat before = stat_of(archive);

    ASSERT_EQ(run_pkzip({"-z", "-q", archive.string()}, new_comment).status, 0);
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
    TempDir dir_;
    fs::path mnt_;
    bool mounted_ = false;
};

TEST_F(FullDisk, GrowingRefusedAndUndoneShrinkingStillWorks) {
    fs::path archive = mnt_ / "A.ZIP";
    Bytes bare = make_base_archive(archive);
    fs::copy_file(archive, dir_ / "ORIG.ZIP");
    fill_up();

    RunResult r = run_pkzip({"-z", "-q", archive.string()}, Bytes(60000, 'g'));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(archive.string()), Bytes::npos) << r.err;
    EXPECT_NE(r.err.find(std::strerror(ENOSPC)), Bytes::npos) << r.err;
    EXPECT_TRUE(same_bytes(bare, read_bytes(archive)));

    // Replacing within the file's own space needs no new blocks.
    Bytes with_old = with_comment(bare, bare.size() - 22, "A longer old comment.");
    write_bytes(archive, with_old);
    ASSERT_EQ(run_pkzip({"-z", "-q", archive.string()}, "Short.").status, 0);
    expect_stamped(archive, with_old, bare.size() - 22, "Short.", dir_ / "ORIG.ZIP");
}

struct InterruptCase {
    const char* name;
    Bytes old_length_and_rest;  // what follows the end record's fixed part
    Bytes comment;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

Bytes old(const Bytes& comment) { return le16(comment.size()) + comment; }

const Bytes long_comment = Bytes(300, 'L');

const InterruptCase interrupt_cases[] = {
    {"Grow", old("Old."), long_comment},
    {"GrowFromNone", old(""), long_comment},
    {"GrowOverSeam", old(lit("abcPK\x05")), lit("ZZZZZZ\x06 and more")},
    {"GrowLargest", old(Bytes(1000, 'o')), Bytes(65535, 'n')},
    {"Shrink", old(Bytes(2000, 'o')), "Short."},
    {"Remove", old("Old comment."), ""},
    {"JunkAfterRecord", le16(0) + "JUNKJUNK", "New."},
};

// A fault after a write step, or in the middle of one.
struct Fault {
    const char* variable;
    long step;
};

RunResult run_with_fault(const fs::path& archive, const Bytes& comment, Fault fault) {
    return run({PKZIP_FAULT_PATH, "-z", "-q", archive.string()}, comment,
               {{fault.variable, std::to_string(fault.step)}});
}

class Interrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, EveryStepLeavesMembersReadable) {
    const InterruptCase& c = GetParam();
    TempDir dir;
    Bytes bare = make_base_archive(dir / "BARE.ZIP");
    std::uint64_t record_pos = bare.size() - 22;
    Bytes before = bare.substr(0, record_pos + 20) + c.old_length_and_rest;
    fs::path archive = dir / "A.ZIP";

    for (const char* variable : {"PKZIP_FAULT_AFTER_WRITE", "PKZIP_FAULT_TORN_WRITE"}) {
        int interruptions = 0;
        for (long step = 1;; ++step) {
            SCOPED_TRACE(std::string(variable) + "=" + std::to_string(step));
            write_bytes(archive, before);
            RunResult r = run_with_fault(archive, c.comment, {variable, step});
            if (r.status == 0) break;
            ASSERT_EQ(r.status, 99) << r.err;
            ++interruptions;
            expect_members_extract(archive, dir / "BARE.ZIP");
            Bytes now = read_bytes(archive);
            EXPECT_TRUE(same_bytes(before.substr(0, record_pos + 20), now.substr(0, record_pos + 20)));
            ASSERT_LT(step, 10) << "more write steps than expected";
        }
        EXPECT_GE(interruptions, 2) << variable;
        expect_stamped(archive, before, record_pos, c.comment, dir / "BARE.ZIP");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Interrupted, ::testing::ValuesIn(interrupt_cases),
                         [](const auto& test) { return test.param.name; });

}  // namespace
