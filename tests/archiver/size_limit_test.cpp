// A file-size limit (`ulimit -f`, RLIMIT_FSIZE) is met like a full disk: the stand-in
// is never killed by SIGXFSZ in the middle of a write; a stamp that would write past
// the limit (its journal, the archive's new end, or its old end, which putting the old
// comment back must reach) is refused before its first byte, with a message that says
// so, the archive as it was and no journal left.

#include "archive_fixture.h"

#include <cstring>
#include <functional>

namespace zum::pkzip::test {
namespace {

// An archive of 22 bytes with an old comment of 3,000: its journal for a short new
// comment (64 bytes of its own and both tails, 3,074 bytes) is larger than the archive.
Bytes empty_with_long_comment(const fs::path& archive) {
    python("import zipfile, sys; zipfile.ZipFile(sys.argv[1], 'w').close()", {archive.string()});
    const Bytes data = with_comment(read_bytes(archive), 0, Bytes(3000, 'o'));
    write_bytes(archive, data);
    return data;
}

Bytes base(const fs::path& archive) { return make_base_archive(archive); }

Bytes base_with_long_comment(const fs::path& archive) {
    const Bytes bare = make_base_archive(archive);
    const Bytes data = with_comment(bare, bare.size() - 22, Bytes(3000, 'o'));
    write_bytes(archive, data);
    return data;
}

// The stand-in run under a limit set by prlimit (soft:hard, in bytes).
std::vector<std::string> under(const std::string& limits, const fs::path& archive) {
    return {"prlimit", "--fsize=" + limits, "--", PKZIP_PATH, "-z", "-q", archive.string()};
}

struct LimitCase {
    const char* name;
    std::function<Bytes(const fs::path& archive)> make;
    Bytes comment;
    std::function<std::vector<std::string>(const fs::path& archive)> command;
    bool stamped;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const LimitCase kLimitCases[] = {
    // 3,050 bytes: room for the archive, not for the journal.
    {"JournalPastTheLimit", empty_with_long_comment, "Short.", [](const fs::path& a) { return under("3050:3050", a); },
     false},
    // As a shell sets it (4 KiB): room for the journal of a 2,000-byte comment, not
    // for the archive grown by it.
    {"GrowthPastTheLimit", base, Bytes(2000, 'g'),
     [](const fs::path& a) {
         return std::vector<std::string>{"bash", "-c", "ulimit -f 4; exec \"$0\" -z -q \"$1\"", PKZIP_PATH, a.string()};
     },
     false},
    // The soft limit is the one in force; the stand-in does not raise it.
    {"SoftLimitAlone", base, Bytes(2000, 'g'), [](const fs::path& a) { return under("4096:unlimited", a); }, false},
    // Shrinking needs no growth, but the comment lies past the limit, and the kernel
    // refuses every write there: nothing past it can be rewritten.
    {"ShrinkingInAFileLargerThanTheLimit", base_with_long_comment, "Short.",
     [](const fs::path& a) { return under("4096:4096", a); }, false},
    {"WithinTheLimit", base_with_long_comment, Bytes(5000, 'n'),
     [](const fs::path& a) { return under("1048576:1048576", a); }, true},
    // Nothing to write: stamped under any limit.
    {"AlreadyCarriesTheComment", base_with_long_comment, Bytes(3000, 'o'),
     [](const fs::path& a) { return under("1:1", a); }, true},
};

class SizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SizeLimit, RefusedBeforeTheFirstByteOrStamped) {
    const LimitCase& c = GetParam();
    TempFolder dir;
    const fs::path archive = dir / "A.ZIP";
    const Bytes before = c.make(archive);
    fs::copy_file(archive, dir / "ORIG.ZIP");

    const RunResult r = run(c.command(archive), c.comment);
    if (c.stamped) {
        EXPECT_EQ(r.status, 0) << r.err;
        expect_stamped(archive, before, before.rfind("PK\x05\x06"), c.comment, dir / "ORIG.ZIP");
    } else {
        EXPECT_EQ(r.status, 1) << "killed by a signal when above 128: " << r.status;
        EXPECT_NE(r.err.find("file size limit (ulimit -f)"), Bytes::npos) << r.err;
        EXPECT_NE(r.err.find("archive left unchanged"), Bytes::npos) << r.err;
        EXPECT_TRUE(same_bytes(before, read_bytes(archive)));
    }
    EXPECT_TRUE(journals_in(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SizeLimit, ::testing::ValuesIn(kLimitCases),
                         [](const auto& test) { return test.param.name; });

// A journal left by a stamp cut short (a kill, a power cut) whose old comment lies past
// the limit: under the limit the rollback cannot be written, which is said, the journal
// stays and the archive still opens with every member; the next run without the limit
// puts the old comment back and stamps.
TEST(SizeLimitAndJournal, TheRollbackWaitsForARunWithoutTheLimit) {
    TempFolder dir;
    const fs::path archive = dir / "A.ZIP";
    const Bytes before = base_with_long_comment(archive);
    const Bytes bare = read_bytes(archive).substr(0, before.size() - 3000 - 2) + le16(0);
    write_bytes(dir / "ORIG.ZIP", bare);
    const Bytes grown(6000, 'n');
    long cut = 0;
    for (long point = 1; point < 40 && cut == 0; ++point) {
        write_bytes(archive, before);
        const RunResult r = run_pkzip_stopped(archive, grown, point);
        ASSERT_EQ(r.status, 99) << r.err;
        if (r.err.find("the comment, half written") != Bytes::npos) cut = point;
        if (cut == 0) fs::remove(journal_of(archive));
    }
    ASSERT_NE(cut, 0) << "no fault point in the middle of the comment";
    ASSERT_TRUE(fs::exists(journal_of(archive)));
    const Bytes cut_short = read_bytes(archive);
    ASSERT_NE(cut_short, before);

    const RunResult limited = run(under("4096:4096", archive), "Another.");
    EXPECT_EQ(limited.status, 1) << limited.err;
    EXPECT_NE(limited.err.find("rollback journal"), Bytes::npos) << limited.err;
    EXPECT_NE(limited.err.find(std::strerror(EFBIG)), Bytes::npos) << limited.err;
    EXPECT_TRUE(fs::exists(journal_of(archive)));
    expect_members_extract(archive, dir / "ORIG.ZIP");

    const RunResult unlimited = run_pkzip({"-z", "-q", archive.string()}, "Another.");
    EXPECT_EQ(unlimited.status, 0) << unlimited.err;
    EXPECT_NE(unlimited.err.find("put the old comment back"), Bytes::npos) << unlimited.err;
    expect_stamped(archive, before, bare.size() - 22, "Another.", dir / "ORIG.ZIP");
    EXPECT_TRUE(journals_in(dir.path()).empty());
}

}  // namespace
}  // namespace zum::pkzip::test
