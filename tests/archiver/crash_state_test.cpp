// Every state a power loss can leave of one stamp, and of the recovery after it, on a
// table of cases: crash_states.py records the stand-in's file-system calls with
// strace, rebuilds every crash state under two models of when a new name is durable,
// reads each with independent readers, runs the stand-in again and checks that the
// archive is then the old one or the new one. The same check fails on a stand-in that
// stamps without its journal, or never syncs the archive.

#include "tests/archiver/archive_fixture.h"

#include <regex>

namespace zum::pkzip::test {
namespace {

// What the case's archive holds before the end record, given the bare archive.
enum class Layout { plain, zip64, self_extractor_at_page_end };

struct CrashCase {
    const char* name;
    Layout layout;
    Bytes old_comment;
    Bytes comment;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

// The bare archive's end record without its signature and length field: a comment that
// holds it right after the signature's first bytes reads as an end record that checks out.
Bytes record_fields(const Bytes& bare) { return bare.substr(bare.size() - 18, 16); }

const CrashCase kCrashCases[] = {
    {"Growing", Layout::plain, "Old.", Bytes(3000, 'L')},
    {"Shrinking", Layout::plain, Bytes(3000, 'o'), "Short."},
    {"Equal", Layout::plain, Bytes(500, 'A'), Bytes(500, 'B')},
    {"EmptyOldComment", Layout::plain, "", Bytes(300, 'L')},
    // Where a write is cut off, the old comment's "abcPK\5" and the new one's 06h would
    // spell an end record, fields and all, that ends where the file ends.
    {"NewCommentLooksLikeAnEndRecord", Layout::plain, lit("abcPK\x05"), ""},
    {"Zip64", Layout::zip64, "Old.", Bytes(300, 'L')},
    {"OldCommentOver4KiB", Layout::plain, Bytes(5000, 'o'), "Short."},
    // The old length, 19,280, reads "PK"; a new comment that begins 05h 06h would
    // complete the signature while the old length stands.
    {"OldLengthReadsPK", Layout::plain, Bytes(19280, 'p'), lit("\x05\x06 short")},
    // From 00FFh to 0100h and back: the two bytes of the length field mixed give 01FFh,
    // past the end; within one sector, one write sets both.
    {"Growing255To256", Layout::plain, Bytes(255, 'o'), Bytes(256, 'n')},
    {"Shrinking256To255", Layout::plain, Bytes(256, 'o'), Bytes(255, 'n')},
    // The length field at offsets 4095 and 4096, on two pages: no write sets both.
    {"SelfExtractorLengthAcrossAPageGrowing", Layout::self_extractor_at_page_end, Bytes(255, 'o'), Bytes(256, 'n')},
    {"SelfExtractorLengthAcrossAPageShrinking", Layout::self_extractor_at_page_end, Bytes(256, 'o'), Bytes(255, 'n')},
};

// A ZIP64 end record and its locator before the end record, whose fields then say
// "see the ZIP64 record".
const char* const kToZip64 = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos = len(data) - 22
sig, disk, cd_disk, here, total, cd_size, cd_offset, _ = struct.unpack('<IHHHHIIH', data[pos:])
zip64 = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, here, total, cd_size, cd_offset)
locator = struct.pack('<IIQI', 0x07064b50, 0, pos, 1)
end = struct.pack('<IHHHHIIH', sig, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
open(sys.argv[1], 'wb').write(data[:pos] + zip64 + locator + end)
)";

// The archive as the case has it, without a comment: its bytes.
Bytes case_archive(const CrashCase& c, const fs::path& bare_path, const fs::path& path) {
    const Bytes bare = read_bytes(bare_path);
    if (c.layout == Layout::plain) return bare;
    write_bytes(path, bare);
    if (c.layout == Layout::zip64) {
        python(kToZip64, {path.string()});
        return read_bytes(path);
    }
    // A program stub that puts the length field at offset 4095; zip -A then moves the
    // directory's offsets by the stub's size, as a self-extractor's maker does.
    const std::size_t stub_size = 4095 + 2 - bare.size();
    Bytes stub = "MZ";
    for (std::size_t i = 2; i < stub_size; ++i) stub += static_cast<char>((i * 7 + 3) % 251);
    write_bytes(path, stub + bare);
    const RunResult adjust = run({"zip", "-q", "-A", path.string()});
    EXPECT_EQ(adjust.status, 0) << adjust.err;
    return read_bytes(path);
}

struct Counts {
    int models = 0;
    int stamp_states = 0;
    int failed = 0;
    int recovery_states = 0;
};

// The summary lines of crash_states.py, one per model.
Counts counts_of(const std::string& out) {
    Counts counts;
    const std::regex line(R"(model [AB]: (\d+) crash states of the stamp, (\d+) fail; (\d+) crash states of the )"
                          R"(next run, (\d+) fail)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
        ++counts.models;
        counts.stamp_states += std::stoi((*it)[1]);
        counts.failed += std::stoi((*it)[2]) + std::stoi((*it)[4]);
        counts.recovery_states += std::stoi((*it)[3]);
    }
    return counts;
}

// Runs the check on the case with the stand-in given (and its settings).
RunResult check_case(const CrashCase& c, const TempFolder& dir, const std::string& pkzip,
                     const std::vector<std::string>& extra) {
    make_base_archive(dir / "BARE.ZIP");
    fs::create_directory(dir / "state");
    Bytes archive = case_archive(c, dir / "BARE.ZIP", dir / "CASE.ZIP");
    // The comment of the case's own record: a "new comment that looks like an end
    // record" carries that record's fields.
    const Bytes comment = c.comment.empty() ? lit("ZZZZZZ\x06") + record_fields(archive) + le16(0) : c.comment;
    write_bytes(dir / "state" / "A.ZIP", with_comment(archive, archive.size() - 22, c.old_comment));
    write_bytes(dir / "comment", comment);
    std::vector<std::string> argv = {
        "python3",          CRASH_STATES_PATH,          "--pkzip",     pkzip,
        "--folder",         (dir / "state").string(),   "--archive",   "A.ZIP",
        "--comment",        (dir / "comment").string(), "--reference", (dir / "BARE.ZIP").string(),
        "--comment-reader", COMMENT_READ_PATH};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run(argv, "", {}, 1200);
}

class CrashStates : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashStates, EveryStateReadsAndTheNextRunLeavesOldOrNew) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace a program here";
    TempFolder dir;
    const RunResult r = check_case(GetParam(), dir, PKZIP_PATH, {});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const Counts counts = counts_of(r.out);
    EXPECT_EQ(counts.models, 2) << r.out << r.err;
    EXPECT_GT(counts.stamp_states, 2 * 4) << "too few crash states for a stamp: " << r.out;
    EXPECT_GT(counts.recovery_states, 0) << "no recovery was cut short: " << r.out;
    EXPECT_EQ(counts.failed, 0) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashStates, ::testing::ValuesIn(kCrashCases),
                         [](const auto& test) { return test.param.name; });

// The check has teeth: a stand-in that stamps without its journal, or that never syncs
// the archive, leaves states that end as neither the old archive nor the new one.
struct WeakenedCase {
    const char* name;
    const char* left_out;  // PKZIP_FAULT_LEAVE_OUT
    CrashCase stamp;
};

void PrintTo(const WeakenedCase& c, std::ostream* os) { *os << c.name; }

class CrashStatesOfAWeakenedStandIn : public ::testing::TestWithParam<WeakenedCase> {};

TEST_P(CrashStatesOfAWeakenedStandIn, SomeEndWrong) {
    const WeakenedCase& c = GetParam();
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace a program here";
    TempFolder dir;
    const RunResult r = check_case(c.stamp, dir, PKZIP_FAULT_PATH,
                                   {"--env", std::string("PKZIP_FAULT_LEAVE_OUT=") + c.left_out, "--expect-failures"});
    EXPECT_EQ(r.status, 0) << "no crash state ended wrong:\n" << r.out << r.err;
    const Counts counts = counts_of(r.out);
    EXPECT_EQ(counts.models, 2) << r.out << r.err;
    EXPECT_GT(counts.failed, 0) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashStatesOfAWeakenedStandIn,
                         ::testing::Values(WeakenedCase{"GrowingWithoutTheJournal", "journal", kCrashCases[0]},
                                           WeakenedCase{"ShrinkingWithoutTheJournal", "journal", kCrashCases[1]},
                                           WeakenedCase{"GrowingWithoutTheArchiveSync", "archive-sync", kCrashCases[0]},
                                           WeakenedCase{"ShrinkingWithoutTheArchiveSync", "archive-sync",
                                                        kCrashCases[1]}),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace zum::pkzip::test
