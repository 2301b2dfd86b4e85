// The driver's literal pool, byte for byte, and the archiver command it makes.
#include <gtest/gtest.h>

#include "driver/literals.h"
#include "hostpc/video/cp437.h"
#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

// The first ten pool entries in order, kept as UTF-8 here and converted to code page 437 before
// the comparison, so that each box character counts as one byte.
const char* const kExpected[] = {
    "ZUM.CFG",
    "*.ZIP",
    "",
    "╥─┐╥─┐╓─┐╥─┐╓─┐╥─┐╥┌╥─┐╓─┐",
    "╟─┘╟┬┘╟─ ╟─┘╟─┤╟┬┘║ ║ │║┌┐",
    "╨  ╨└┘╙─┘╨  ╨ ┴╨└┘╨ ╨ ┴╙─┘",
    "FILE NUMBER ",
    "PKZIP.EXE",
    " -z -q ",
    " < ",
};

// Credit rows 5 to 12, two to a source line and read left to right: four rows of 46 characters,
// then four of 52.
const char* const kEntertainmentAndPresents[] = {
    "╒╦══╕     ╥         ╥      o                ╥ ",       " ╠═╡ ╒╦═╗╒╬╕╔═╗╒╦═╗╒╬╕╒═╗ ╒╗╒╦═╗╒╦╦╗╔═╗╒╦═╗╒╬╕",
    " ║    ║ ║ ║ ╠═╝ ║ ╜ ║ ╔═╣  ║ ║ ║ ║╨║╠═╝ ║ ║ ║ ",       "╘╩══╛ ╨ ╨ ╚╛╚═╛ ╨   ╚╛╚═╩╛ ╨ ╨ ╨ ╨ ╨╚═╛ ╨ ╨ ╚╛",
    "                        ╒╦══╗                  ╥    ", "                         ╠══╝╒╦═╗╔═╗╔═╕╔═╗╒╦═╗╒╬╕╔═╕",
    "                         ║    ║ ╜╠═╝╚═╗╠═╝ ║ ║ ║ ╚═╗", "                         ╨    ╨  ╚═╛╘═╝╚═╛ ╨ ╨ ╚╛╘═╝",
};

// The pool's entries as the texts they hold, walked from the start by lengths.
std::vector<std::string> walk(const LiteralPool& pool) {
    std::vector<std::string> texts;
    std::size_t at = 0;
    while (at < pool.size) {
        // An entry is a two-byte length, low byte first, then its text with no terminator: ZUM.CFG
        // is 7, 0 and seven letters, so the next entry starts at 9.
        const std::size_t n = pool.bytes[at] | (pool.bytes[at + 1] << 8);
        texts.emplace_back(reinterpret_cast<const char*>(pool.bytes + at + 2), n);
        at += 2 + n;
    }
    EXPECT_EQ(at, pool.size) << "the last entry ends where the pool ends";
    return texts;
}

TEST(LiteralPool, HoldsTwentySevenEntriesInOrderWithNoGaps) {
    const auto texts = walk(driver_pool());
    // This must stop the test, since the fixed indexes below need the full count.
    ASSERT_EQ(texts.size(), 27u);
    for (std::size_t i = 0; i < std::size(kExpected); ++i) {
        EXPECT_EQ(texts[i], hostpc::cp437_from_utf8(kExpected[i])) << "entry " << i + 1;
    }
    // Ten entries and credit rows 1 to 4 come first, hence index 14.
    for (std::size_t i = 0; i < std::size(kEntertainmentAndPresents); ++i) {
        EXPECT_EQ(texts[14 + i], hostpc::cp437_from_utf8(kEntertainmentAndPresents[i])) << "credit row " << i + 5;
    }
    // A literal's offset is that of its length, not of its text: 0, then 2 + 7 = 9, then 9 + 2 + 5
    // = 16.
    std::size_t offset = 0;
    for (int e = 0; e < kLiteralCount; ++e) {
        EXPECT_EQ(literal_entry(static_cast<Literal>(e)), offset) << "entry " << e + 1;
        offset += 2 + texts[static_cast<std::size_t>(e)].size();
    }
}

TEST(LiteralPool, CreditRowsHaveTheirWidthsAndOnlyBoxCharacters) {
    const auto texts = walk(driver_pool());
    const std::size_t widths[17] = {20, 20, 20, 21, 46, 46, 46, 46, 52, 52, 52, 52, 41, 41, 41, 41, 41};
    for (std::size_t r = 0; r < 17; ++r) {
        const std::string& row = texts[10 + r];
        EXPECT_EQ(row.size(), widths[r]) << "credit row " << r + 1;
        // Unsigned, because a signed char would make the box characters negative and fail the
        // range check.
        for (unsigned char c : row) {
            const bool box = c >= 0xB3 && c <= 0xDA;
            EXPECT_TRUE(c == ' ' || c == 'o' || box) << "credit row " << r + 1 << " byte " << int(c);
        }
    }
}

TEST(LiteralPool, TelephoneRowsDrawTheConfiguredDigits) {
    const auto texts = walk(driver_pool());
    // The block digit 1 has its foot "╘╩╛"; the default number (212) 555-0147
    // has two 1s, so two feet on the last row.
    const std::string foot = hostpc::cp437_from_utf8("╘╩╛");
    const std::string& last = texts[26];
    int feet = 0;
    for (std::size_t at = last.find(foot); at != std::string::npos; at = last.find(foot, at + 1)) ++feet;
    EXPECT_EQ(feet, 2);
    // The parentheses run over all five rows.
    EXPECT_EQ(texts[22].substr(0, 2), hostpc::cp437_from_utf8(" ╔"));
    EXPECT_EQ(texts[26].substr(0, 2), hostpc::cp437_from_utf8(" ╚"));
}

TEST(ArchiverCommand, IsTheFiveJoinedPartsByteForByte) {
    struct Case {
        std::string name, comment;
    };
    const Case cases[] = {
        {"DATA.ZIP", "C:\\COMMENT.TXT"},
        {"A.ZIP", "c.txt"},
        {"LONGNAME.ZIP", "  C:\\WITH BLANKS\\COMMENT.TXT  "},
        {"X", ""},
    };
    for (const auto& c : cases) {
        TestPc t;
        std::string line;
        t.run([&](Runtime& rt) {
            BatchVariables vars{};
            str_assign(rt, vars.archive_name, value_of(rt, c.name));
            str_assign(rt, vars.comment_path, value_of(rt, c.comment));
            // Counted after both assignments, so the variables' own values are in the base and a
            // partial join left alive would show as more than one extra.
            const std::uint16_t live = rt.strings.live_values;
            StrValue command = archiver_command(rt, vars);
            EXPECT_EQ(rt.strings.live_values, live + 1) << "only the result is left";
            // Copied into a host string because the checks below come after the run has ended.
            line = bytes_of(rt, command);
        });
        EXPECT_EQ(line, "PKZIP.EXE -z -q " + c.name + " < " + c.comment);
        // The fixed parts take 9 + 7 + 3 = 19 bytes; DATA.ZIP with C:\COMMENT.TXT gives 19 + 8 +
        // 14 = 41.
        EXPECT_EQ(line.size(), 19 + c.name.size() + c.comment.size());
    }
}

}  // namespace
}  // namespace zum::test
