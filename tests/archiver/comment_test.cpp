// Stamping comments of every shape onto a small archive.

#include "tests/archiver/archive_fixture.h"

#include <algorithm>
#include <functional>

namespace zum::pkzip::test {
namespace {

struct CommentCase {
    const char* name;
    // The old comment, given the archive without one.
    std::function<Bytes(const Bytes& bare)> old_comment;
    Bytes input;     // standard input of PKZIP.EXE
    Bytes expected;  // the comment it must leave
};

void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }

Bytes repeat(const Bytes& unit, std::size_t count) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out;
}

// Text in code page 437 with every byte from 20h to FFh, so that box drawing
// characters and accented letters are covered, cut to the size wanted.
Bytes cp437_text(std::size_t size) {
    Bytes unit;
    for (int c = 0x20; c <= 0xFF; ++c) unit += static_cast<char>(c);
    unit += "\r\n";
    return repeat(unit, size / unit.size() + 1).substr(0, size);
}

Bytes fixed(const Bytes& text) { return text; }

const Bytes kLongNew = repeat("New comment line.\r\n", 20);

const CommentCase kCommentCases[] = {
    {"LongerThanOld", [](const Bytes&) { return fixed("Old."); }, kLongNew, kLongNew},
    {"ShorterThanOld", [](const Bytes&) { return repeat("Old comment. ", 300); }, "Short.", "Short."},
    {"EqualToOld", [](const Bytes&) { return fixed("AAAA"); }, "BBBB", "BBBB"},
    {"NoOldComment", [](const Bytes&) { return fixed(""); }, "First.", "First."},
    {"EmptyRemovesOld", [](const Bytes&) { return fixed("Old comment."); }, "", ""},
    // A complete copy of the real end record closes the old comment; it even
    // ends where the file ends, but its central directory does not check out.
    {"OldEndsInFakeRecord", [](const Bytes& bare) { return "Fake follows:" + bare.substr(bare.size() - 22); }, "New.",
     "New."},
    {"OldHoldsBareSignature", [](const Bytes&) { return lit("Bare PK\x05\x06 signature, then some more text."); },
     "New.", "New."},
    {"OldEndsInSignature", [](const Bytes&) { return lit("Ends in PK\x05\x06"); }, kLongNew, kLongNew},
    // The new comment grows past a seam where old and new bytes would spell
    // the signature for a moment.
    {"SeamWouldSpellSignature", [](const Bytes&) { return lit("abcPK\x05"); }, lit("ZZZZZZ\x06 and more"),
     lit("ZZZZZZ\x06 and more")},
    {"CtrlZEndsComment", [](const Bytes&) { return fixed("Old."); }, "Line one\r\nLine two\r\n\x1aNot part of it.",
     "Line one\r\nLine two\r\n"},
    {"CtrlZFirstMeansEmpty", [](const Bytes&) { return fixed("Old."); }, "\x1a rest", ""},
    {"CodePage437Bytes", [](const Bytes&) { return fixed(""); }, lit("\xc9\xcd\xbb Caf\x82 \x84\x94\x81\r\n\0NUL\xff"),
     lit("\xc9\xcd\xbb Caf\x82 \x84\x94\x81\r\n\0NUL\xff")},
    {"LargestComment", [](const Bytes&) { return fixed("Old."); }, cp437_text(65535), cp437_text(65535)},
    {"LargestOldComment", [](const Bytes&) { return cp437_text(65535); }, "Small.", "Small."},
};

class CommentStamp : public ::testing::TestWithParam<CommentCase> {};

TEST_P(CommentStamp, LeavesExactlyTheNewComment) {
    const CommentCase& c = GetParam();
    TempFolder dir;
    Bytes bare = make_base_archive(dir / "BARE.ZIP");
    std::uint64_t record_pos = bare.size() - 22;
    Bytes before = with_comment(bare, record_pos, c.old_comment(bare));
    write_bytes(dir / "TEST.ZIP", before);

    RunResult r = run_pkzip({"-z", "-q", (dir / "TEST.ZIP").string()}, c.input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    expect_stamped(dir / "TEST.ZIP", before, record_pos, c.expected, dir / "BARE.ZIP");
}

INSTANTIATE_TEST_SUITE_P(Cases, CommentStamp, ::testing::ValuesIn(kCommentCases),
                         [](const auto& test) { return test.param.name; });

struct OptionCase {
    const char* name;
    std::vector<std::string> before_archive;
    std::vector<std::string> after_archive;
    bool quiet;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

const OptionCase kOptionCases[] = {
    {"ZThenQ", {"-z", "-q"}, {}, true},
    {"QThenZ", {"-q", "-z"}, {}, true},
    {"OptionsAfterArchive", {}, {"-q", "-z"}, true},
    {"NotQuiet", {"-z"}, {}, false},
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, StampAndReportOnlyWithoutQ) {
    const OptionCase& c = GetParam();
    TempFolder dir;
    Bytes bare = make_base_archive(dir / "A.ZIP");
    std::vector<std::string> args = c.before_archive;
    args.push_back((dir / "A.ZIP").string());
    args.insert(args.end(), c.after_archive.begin(), c.after_archive.end());

    RunResult r = run_pkzip(args, "Hello.");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (c.quiet) {
        EXPECT_EQ(r.out, "");
    } else {
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_NE(r.out.find("A.ZIP"), Bytes::npos) << r.out;
    }
    expect_stamped(dir / "A.ZIP", bare, bare.size() - 22, "Hello.", dir / "A.ZIP", {.zipcmp = false});
}

INSTANTIATE_TEST_SUITE_P(Cases, Options, ::testing::ValuesIn(kOptionCases),
                         [](const auto& test) { return test.param.name; });

TEST(CommentStampTwice, RestampingRestoresTheArchive) {
    TempFolder dir;
    Bytes bare = make_base_archive(dir / "A.ZIP");
    ASSERT_EQ(run_pkzip({"-z", "-q", (dir / "A.ZIP").string()}, kLongNew).status, 0);
    ASSERT_EQ(run_pkzip({"-z", "-q", (dir / "A.ZIP").string()}, "").status, 0);
    EXPECT_TRUE(same_bytes(bare, read_bytes(dir / "A.ZIP")));
}

}  // namespace
}  // namespace zum::pkzip::test
