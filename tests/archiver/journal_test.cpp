// The rollback journal: where it lies and what it is called, and what a run does with a
// journal it finds that is unfinished, belongs to another state of the file, or is not
// a journal at all.

#include "archive_fixture.h"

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

// A journal whose archive has changed since (another archive's journal renamed, or the
// archive rewritten by another program) is not replayed over it.
TEST(Journal, AJournalOfAnotherFileOrStateIsNotReplayed) {
    TempFolder dir;
    const fs::path a = dir / "A.ZIP";
    const fs::path b = dir / "B.ZIP";
    const Bytes bare = make_base_archive(a);
    const Bytes with_old = with_comment(bare, bare.size() - 22, Bytes(2000, 'o'));
    const long point = point_named(b, with_old, "Short.", "the length field, after");

    struct Case {
        const char* name;
        fs::path stamped;  // the archive whose stamp is cut short
    };
    for (const Case& c : {Case{"another archive's journal", b}, Case{"the archive rewritten since", a}}) {
        SCOPED_TRACE(c.name);
        write_bytes(a, with_old);
        write_bytes(b, with_old);
        ASSERT_EQ(run_pkzip_stopped(c.stamped, "Short.", point).status, 99);
        if (c.stamped == b) fs::rename(journal_of(b), journal_of(a));
        // Rewritten in place (same inode) with a comment of its own.
        const Bytes rewritten = with_comment(bare, bare.size() - 22, "Rewritten by another program.");
        if (c.stamped == a) write_bytes(a, rewritten);
        const Bytes before = read_bytes(a);

        const RunResult r = run_pkzip({"-z", "-q", a.string()}, lit("PK\x05\x06"));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("does not belong"), Bytes::npos) << r.err;
        EXPECT_TRUE(same_bytes(before, read_bytes(a)));
        EXPECT_FALSE(fs::exists(journal_of(a)));
        fs::remove(journal_of(b));
    }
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

}  // namespace
}  // namespace zum::pkzip::test
