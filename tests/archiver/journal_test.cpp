// The rollback journal: where it lies and what it is called, and what a run does with a
// journal it finds that is unfinished, belongs to another archive or state of the file,
// was left in a folder since copied, or is not a journal at all.

#include "tests/archiver/archive_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zum::pkzip::test {
namespace {

const Bytes kNewComment = Bytes(500, 'N');

// The number of the fault point that pkzip-fault names `label`, for this stamp.
long point_named(const fs::path& archive, const Bytes& before, const Bytes& comment, const std::string& label) {
    for (long point = 1; point < 60; ++point) {
        write_bytes(archive, before);
        const RunResult r = run_pkzip_stopped(archive, comment, point);
        for (const std::string& journal : journals_in(archive.parent_path()))
            fs::remove(archive.parent_path() / journal);
        if (r.status != 99) break;
        if (r.err.find(": " + label + "\n") != Bytes::npos) return point;
    }
    ADD_FAILURE() << "no fault point " << label;
    return 0;
}

TEST(Journal, AnUnfinishedJournalIsRemovedAndTheStampGoesOn) {
    TempFolder dir;
    const fs::path archive = dir / "A.ZIP";
    const Bytes bare = make_base_archive(archive);
    write_bytes(journal_of(archive), "PKZIPJ1\n and then the crash");

    const RunResult r = run_pkzip({"-z", "-q", archive.string()}, kNewComment);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_stamped(archive, bare, bare.size() - 22, kNewComment, archive, {.zipcmp = false});
    EXPECT_TRUE(journals_in(dir.path()).empty());
}

// An archive of stored members only, whose layout depends on their sizes alone: two
// made with different seeds differ only in their members' bytes and checksums.
Bytes stored_archive(const fs::path& path, int seed) {
    python(R"(
import random, sys, zipfile
random.seed(int(sys.argv[2]))
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name in ('ONE.BIN', 'TWO.BIN'):
        z.writestr(zipfile.ZipInfo(name, (1994, 6, 1, 12, 0, 0)), bytes(random.randrange(256) for _ in range(2000)))
)",
           {path.string(), std::to_string(seed)});
    return read_bytes(path);
}

// A journal is replayed only onto the archive it was made for, by what the archive
// holds before its end record: not onto another archive of the same layout that holds
// the very tail the journal describes (its journal renamed), nor onto the archive
// rewritten since by another program.
TEST(Journal, AJournalOfAnotherArchiveOrStateIsNotReplayed) {
    TempFolder dir;
    const fs::path a = dir / "A.ZIP";
    const fs::path b = dir / "B.ZIP";
    const Bytes bare_a = stored_archive(a, 1);
    const Bytes bare_b = stored_archive(b, 2);
    const std::uint64_t record_pos = bare_a.size() - 22;
    ASSERT_EQ(bare_a.substr(record_pos), bare_b.substr(record_pos)) << "the end records differ";
    ASSERT_NE(bare_a, bare_b);
    const Bytes old_a = with_comment(bare_a, record_pos, Bytes(2000, 'o'));
    const Bytes old_b = with_comment(bare_b, record_pos, Bytes(2000, 'o'));
    const long point = point_named(b, old_b, "Short.", "the length field, after");

    for (const bool renamed : {true, false}) {
        SCOPED_TRACE(renamed ? "another archive's journal" : "the archive rewritten since");
        write_bytes(a, old_a);
        write_bytes(b, old_b);
        ASSERT_EQ(run_pkzip_stopped(renamed ? b : a, "Short.", point).status, 99);
        if (renamed) {
            fs::rename(journal_of(b), journal_of(a));
            write_bytes(a, bare_a.substr(0, record_pos + 20) + read_bytes(b).substr(record_pos + 20));
        } else {
            // Rewritten in place (same inode) with a comment of its own.
            write_bytes(a, with_comment(bare_a, record_pos, "Rewritten by another program."));
        }
        const Bytes before = read_bytes(a);

        const RunResult r = run_pkzip({"-z", "-q", a.string()}, lit("PK\x05\x06"));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("does not belong"), Bytes::npos) << r.err;
        EXPECT_TRUE(same_bytes(before, read_bytes(a)));
        EXPECT_FALSE(fs::exists(journal_of(a)));
        fs::remove(journal_of(b));
    }
}

// A folder copied while a stamp was cut short (cp -a, as a backup and its restore do:
// other device and inode numbers, the same bytes) is put back by the journal all the same.
TEST(Journal, ACopiedFolderIsRecoveredByWhatTheArchiveHolds) {
    TempFolder dir;
    fs::create_directory(dir / "from");
    const fs::path archive = dir / "from" / "A.ZIP";
    const Bytes bare = make_base_archive(archive);
    const Bytes before = with_comment(bare, bare.size() - 22, Bytes(2000, 'o'));
    const long point = point_named(archive, before, "Short.", "the length field, after");
    write_bytes(archive, before);
    ASSERT_EQ(run_pkzip_stopped(archive, "Short.", point).status, 99);
    const Bytes cut = read_bytes(archive);
    ASSERT_NE(cut, before);
    ASSERT_EQ(run({"cp", "-a", (dir / "from").string(), (dir / "copy").string()}).status, 0);
    const fs::path copy = dir / "copy" / "A.ZIP";
    struct stat original {};
    struct stat copied {};
    ASSERT_EQ(stat(archive.c_str(), &original), 0);
    ASSERT_EQ(stat(copy.c_str(), &copied), 0);
    ASSERT_NE(original.st_ino, copied.st_ino);

    const RunResult r = run_pkzip({"-z", "-q", copy.string()}, lit("PK\x05\x06"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("put the old comment back"), Bytes::npos) << r.err;
    EXPECT_TRUE(same_bytes(before, read_bytes(copy)));
    EXPECT_TRUE(journals_in(dir / "copy").empty());
    EXPECT_TRUE(same_bytes(cut, read_bytes(archive))) << "the original was touched";
}

// A journal of the first format, which named the archive by its device and inode (left
// by an earlier stand-in), is still replayed onto that file.
TEST(Journal, AJournalOfTheFirstFormatIsStillReplayed) {
    TempFolder dir;
    const fs::path archive = dir / "A.ZIP";
    const Bytes bare = make_base_archive(archive);
    const Bytes before = with_comment(bare, bare.size() - 22, Bytes(2000, 'o'));
    const long point = point_named(archive, before, "Short.", "the length field, after");
    write_bytes(archive, before);
    ASSERT_EQ(run_pkzip_stopped(archive, "Short.", point).status, 99);
    python(R"(
import os, struct, sys, zlib
archive, journal = sys.argv[1], sys.argv[2]
data = open(journal, 'rb').read()
assert data[:8] == b'PKZIPJ2\n'
st = os.stat(archive)
first = b'PKZIPJ1\n' + struct.pack('<QQ', st.st_dev, st.st_ino) + data[24:-4]
open(journal, 'wb').write(first + struct.pack('<I', zlib.crc32(first)))
)",
           {archive.string(), journal_of(archive).string()});

    const RunResult r = run_pkzip({"-z", "-q", archive.string()}, lit("PK\x05\x06"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("put the old comment back"), Bytes::npos) << r.err;
    EXPECT_TRUE(same_bytes(before, read_bytes(archive)));
    EXPECT_TRUE(journals_in(dir.path()).empty());
}

// A journal of another user (planted in a folder that others fill) is never replayed,
// even one that matches the archive: the run refuses and changes nothing.
TEST(Journal, AJournalOfAnotherUserIsNeverReplayed) {
    if (geteuid() != 0) GTEST_SKIP() << "not root: giving the journal to another user needs root";
    TempFolder dir;
    const fs::path archive = dir / "A.ZIP";
    const Bytes bare = make_base_archive(archive);
    const Bytes with_old = with_comment(bare, bare.size() - 22, Bytes(2000, 'o'));
    const long point = point_named(archive, with_old, "Short.", "the length field, after");
    write_bytes(archive, with_old);
    ASSERT_EQ(run_pkzip_stopped(archive, "Short.", point).status, 99);
    ASSERT_EQ(chown(journal_of(archive).c_str(), 65534, 65534), 0);
    const Bytes cut = read_bytes(archive);
    const Bytes journal = read_bytes(journal_of(archive));

    const RunResult r = run_pkzip({"-z", "-q", archive.string()}, kNewComment);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("in the way"), Bytes::npos) << r.err;
    EXPECT_TRUE(same_bytes(cut, read_bytes(archive)));
    EXPECT_EQ(read_bytes(journal_of(archive)), journal);
}

struct InTheWayCase {
    const char* name;
    std::function<void(const fs::path& journal, const fs::path& dir)> make;
};

void PrintTo(const InTheWayCase& c, std::ostream* os) { *os << c.name; }

const InTheWayCase kInTheWayCases[] = {
    {"Folder", [](const fs::path& j, const fs::path&) { fs::create_directory(j); }},
    {"Fifo", [](const fs::path& j, const fs::path&) { ASSERT_EQ(mkfifo(j.c_str(), 0600), 0); }},
    {"SymbolicLink",
     [](const fs::path& j, const fs::path& d) {
         write_bytes(d / "elsewhere", "Not to be touched.");
         fs::create_symlink(d / "elsewhere", j);
     }},
};

class JournalInTheWay : public ::testing::TestWithParam<InTheWayCase> {};

TEST_P(JournalInTheWay, RefusedAndBothLeftAlone) {
    TempFolder dir;
    const fs::path archive = dir / "A.ZIP";
    const Bytes before = make_base_archive(archive);
    GetParam().make(journal_of(archive), dir.path());
    const auto type = fs::symlink_status(journal_of(archive)).type();

    const RunResult r = run({PKZIP_PATH, "-z", "-q", archive.string()}, kNewComment, {}, 10);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("in the way"), Bytes::npos) << r.err;
    EXPECT_TRUE(same_bytes(before, read_bytes(archive)));
    EXPECT_EQ(fs::symlink_status(journal_of(archive)).type(), type);
    if (fs::exists(dir / "elsewhere")) {
        EXPECT_EQ(read_bytes(dir / "elsewhere"), "Not to be touched.");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalInTheWay, ::testing::ValuesIn(kInTheWayCases),
                         [](const auto& test) { return test.param.name; });

// Through a symbolic link the journal lies beside the file itself, where a run on the
// file under its own name finds it.
TEST(Journal, ALinkedArchiveHasItsJournalBesideTheFile) {
    TempFolder dir;
    fs::create_directory(dir / "real");
    const fs::path real = dir / "real" / "REAL.ZIP";
    const Bytes bare = make_base_archive(real);
    const Bytes before = with_comment(bare, bare.size() - 22, Bytes(2000, 'o'));
    const long point = point_named(real, before, "Short.", "the length field, after");
    write_bytes(real, before);
    fs::create_symlink(real, dir / "LINK.ZIP");

    ASSERT_EQ(run_pkzip_stopped(dir / "LINK.ZIP", "Short.", point).status, 99);
    EXPECT_TRUE(fs::exists(journal_of(real)));
    EXPECT_TRUE(journals_in(dir.path()).empty());
    EXPECT_EQ(run_pkzip({"-z", "-q", real.string()}, lit("PK\x05\x06")).status, 1);
    EXPECT_TRUE(same_bytes(before, read_bytes(real)));
    EXPECT_FALSE(fs::exists(journal_of(real)));
}

// A name that leaves no room for the journal's dot and suffix gets a journal named by
// its hash, which the next run finds all the same.
TEST(Journal, ALongNameGetsAShortJournalName) {
    TempFolder dir;
    const fs::path archive = dir / (Bytes(250, 'L') + ".ZIP");
    const Bytes bare = make_base_archive(archive);
    const Bytes before = with_comment(bare, bare.size() - 22, Bytes(2000, 'o'));
    const long point = point_named(archive, before, "Short.", "the length field, after");
    write_bytes(archive, before);

    ASSERT_EQ(run_pkzip_stopped(archive, "Short.", point).status, 99);
    const auto journals = journals_in(dir.path());
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_EQ(journals[0].size(), 1 + 16 + std::string(".pkzip-journal").size()) << journals[0];
    EXPECT_EQ(journals[0][0], '.');
    EXPECT_EQ(run_pkzip({"-z", "-q", archive.string()}, lit("PK\x05\x06")).status, 1);
    EXPECT_TRUE(same_bytes(before, read_bytes(archive)));
    EXPECT_TRUE(journals_in(dir.path()).empty());
}

// A drop folder its owner may enter and write but not read (mode -wx), as upload
// folders are made: the folder cannot be opened to be synced, so the journal's name
// reaches the disk by a sync of its whole file system instead, and the stamp goes on.
TEST(Journal, AFolderThatCannotBeReadIsStampedAllTheSame) {
    TempFolder dir;
    const fs::path folder = dir / "DROP";
    fs::create_directory(folder);
    const fs::path archive = folder / "A.ZIP";
    const Bytes bare = make_base_archive(archive);
    std::vector<std::string> argv = {PKZIP_PATH, "-z", "-q", archive.string()};
    if (running_as_root()) {
        // Root reads any folder: the stamp runs as nobody, who owns the drop folder.
        if (run({"setpriv", "--version"}).status != 0) GTEST_SKIP() << "setpriv is not available";
        fs::permissions(dir.path(), fs::perms(0755));
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(archive.c_str(), 65534, 65534), 0);
        const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        std::vector<std::string> reach = as_nobody;
        reach.insert(reach.end(), {"test", "-w", archive.string()});
        if (run(reach).status != 0) GTEST_SKIP() << "nobody cannot reach " << archive << ": a folder above is closed";
        argv.insert(argv.begin(), as_nobody.begin(), as_nobody.end());
    }
    fs::permissions(folder, fs::perms(0300));
    const RunResult r = run(argv, kNewComment);
    fs::permissions(folder, fs::perms(0700));
    EXPECT_EQ(r.status, 0) << r.err;
    expect_stamped(archive, bare, bare.size() - 22, kNewComment, archive, {.zipcmp = false});
    EXPECT_TRUE(journals_in(folder).empty());
}

}  // namespace
}  // namespace zum::pkzip::test
