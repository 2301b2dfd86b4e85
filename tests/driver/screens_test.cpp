// The progress and credits screens, cell by cell in the text buffer.
#include <gtest/gtest.h>

#include <vector>

#include "driver/literals.h"
#include "driver/screens.h"
#include "tests/support/screen_support.h"

namespace zum::test {
namespace {

const std::string kBanner[3] = {
    cp437("╥─┐╥─┐╓─┐╥─┐╓─┐╥─┐╥┌╥─┐╓─┐"),
    cp437("╟─┘╟┬┘╟─ ╟─┘╟─┤╟┬┘║ ║ │║┌┐"),
    cp437("╨  ╨└┘╙─┘╨  ╨ ┴╨└┘╨ ╨ ┴╙─┘"),
};

// The Entertainment and Presents rows as they must stand on the screen.
const std::string kWords[8] = {
    cp437("╒╦══╕     ╥         ╥      o                ╥ "),
    cp437(" ╠═╡ ╒╦═╗╒╬╕╔═╗╒╦═╗╒╬╕╒═╗ ╒╗╒╦═╗╒╦╦╗╔═╗╒╦═╗╒╬╕"),
    cp437(" ║    ║ ║ ║ ╠═╝ ║ ╜ ║ ╔═╣  ║ ║ ║ ║╨║╠═╝ ║ ║ ║ "),
    cp437("╘╩══╛ ╨ ╨ ╚╛╚═╛ ╨   ╚╛╚═╩╛ ╨ ╨ ╨ ╨ ╨╚═╛ ╨ ╨ ╚╛"),
    cp437("                        ╒╦══╗                  ╥    "),
    cp437("                         ╠══╝╒╦═╗╔═╗╔═╕╔═╗╒╦═╗╒╬╕╔═╕"),
    cp437("                         ║    ║ ╜╠═╝╚═╗╠═╝ ║ ║ ║ ╚═╗"),
    cp437("                         ╨    ╨  ╚═╛╘═╝╚═╛ ╨ ╨ ╚╛╘═╝"),
};

std::vector<std::string> credit_rows(Runtime& rt) {
    std::vector<std::string> rows;
    for (int r = 0; r < 17; ++r) rows.push_back(bytes_of(rt, str_of(rt, static_cast<Literal>(kCredits1 + r))));
    return rows;
}

// What a progress screen puts where: the character and attribute every cell of
// an 80-column page must hold; other cells hold a blank in the clear's attribute.
void expect_progress(const TestPc& t, const std::string& name, const std::string& number_text, std::uint8_t ground) {
    std::vector<std::string> text(25, std::string(80, ' '));
    std::vector<std::string> attr(25, std::string(80, static_cast<char>(ground)));
    for (int r = 0; r < 3; ++r) {
        text[r].replace(0, 26, kBanner[r]);
        attr[r].replace(0, 26, 26, '\x1f');
    }
    text[3].replace(0, name.size(), name);
    attr[3].replace(0, name.size(), name.size(), '\x4f');
    const std::string line5 = "FILE NUMBER " + std::string("  ") + number_text;
    text[4].replace(0, line5.size(), line5);
    attr[4].replace(0, line5.size(), line5.size(), '\x4f');
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(t.character(r, c), static_cast<std::uint8_t>(text[r - 1][c - 1]))
                << "row " << r << " column " << c;
            ASSERT_EQ(t.attribute(r, c), static_cast<std::uint8_t>(attr[r - 1][c - 1]))
                << "row " << r << " column " << c;
        }
    }
}

TEST(ProgressScreen, TheFirstStandsOnBlackWithTheNumberInColumn16) {
    TestPc t;
    t.run([&](Runtime& rt) {
        show_progress(rt, value_of(rt, "DATA.ZIP"), 1);
        EXPECT_EQ(rt.screen.row, 6);
        EXPECT_EQ(rt.screen.column, 1);
        EXPECT_EQ(rt.screen.attribute, 0x4F);
    });
    expect_progress(t, "DATA.ZIP", " 1 ", 0x07);
    EXPECT_EQ(t.character(5, 15), ' ');
    EXPECT_EQ(t.character(5, 16), '1');
    EXPECT_EQ(t.attribute(5, 17), 0x4F);
    EXPECT_EQ(t.cursor_row(), 6);
    EXPECT_EQ(t.cursor_column(), 1);
}

TEST(ProgressScreen, LaterOnesStandOnRedAndHoldTheLongestNameAndThreeDigits) {
    TestPc t;
    t.run([&](Runtime& rt) {
        show_progress(rt, value_of(rt, "FIRST.ZIP"), 99);
        show_progress(rt, value_of(rt, "ABCDEFGH.ZIP"), 100);
    });
    expect_progress(t, "ABCDEFGH.ZIP", " 100 ", 0x4F);
    EXPECT_EQ(cells(t, 5, 16, 4), "100 ");
    EXPECT_EQ(t.cursor_row(), 6);
}

TEST(ProgressScreen, EveryLaterScreenIsRedOutsideTheBanner) {
    TestPc t;
    t.run([&](Runtime& rt) {
        for (std::int16_t n = 1; n <= 3; ++n) {
            std::string name(1, 'A');  // appended: GCC 12 warns on "A" + std::string (-Wrestrict)
            name += std::to_string(n);
            name += ".ZIP";
            show_progress(rt, value_of(rt, name), n);
        }
    });
    expect_progress(t, "A3.ZIP", " 3 ", 0x4F);
}

// Rows 1 to 17 of the credits, every cell in the attribute in force.
void expect_credits(const TestPc& t, const std::vector<std::string>& rows, std::uint8_t attribute) {
    for (int r = 1; r <= 25; ++r) {
        std::string expected(80, ' ');
        if (r <= 17) expected.replace(0, rows[r - 1].size(), rows[r - 1]);
        EXPECT_EQ(t.row_text(r), expected) << "row " << r;
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(t.attribute(r, c), attribute) << "row " << r << " column " << c;
    }
}

TEST(CreditsScreen, AfterAnArchiveTheCreditsAreWhiteOnRedInEveryCell) {
    TestPc t;
    std::vector<std::string> rows;
    t.run([&](Runtime& rt) {
        rows = credit_rows(rt);
        show_progress(rt, value_of(rt, "DATA.ZIP"), 1);
        show_credits(rt);
        EXPECT_EQ(rt.screen.row, 18);
        EXPECT_EQ(rt.screen.column, 1);
    });
    expect_credits(t, rows, 0x4F);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(t.row_text(5 + r).substr(0, kWords[r].size()), kWords[r]) << "row " << 5 + r;
    // Presents begins in column 25 on its first row and in column 26 below.
    EXPECT_EQ(t.character(9, 24), ' ');
    EXPECT_EQ(t.character(9, 25), 0xD5);
    for (int r = 10; r <= 12; ++r) {
        EXPECT_EQ(t.character(r, 25), ' ') << r;
        EXPECT_NE(t.character(r, 26), ' ') << r;
    }
    // The end leaves the cursor under the credits.
    EXPECT_EQ(t.cursor_row(), 18);
    EXPECT_EQ(t.cursor_column(), 1);
}

TEST(CreditsScreen, WithoutAnArchiveTheCreditsAreLightGreyOnBlack) {
    TestPc t;
    std::vector<std::string> rows;
    t.run([&](Runtime& rt) {
        rows = credit_rows(rt);
        show_credits(rt);
    });
    expect_credits(t, rows, 0x07);
    EXPECT_EQ(t.cursor_row(), 18);
}

// On 40 columns a row longer than the screen wraps onto a second one, and the
// credits scroll their first rows off the top.
TEST(CreditsScreen, OnFortyColumnsTheLongRowsWrapAndTheCreditsScroll) {
    TestPc t;
    t.settings.video_mode = 1;
    std::vector<std::string> rows;
    t.run([&](Runtime& rt) {
        rows = credit_rows(rt);
        show_progress(rt, value_of(rt, "ABCDEFGH.ZIP"), 7);
        // The progress screen is the same on 40 columns.
        EXPECT_EQ(cells(t, 1, 1, 26), kBanner[0]);
        EXPECT_EQ(cells(t, 4, 1, 12), "ABCDEFGH.ZIP");
        EXPECT_EQ(cells(t, 5, 1, 17), "FILE NUMBER    7 ");
        EXPECT_EQ(rt.screen.row, 6);
        show_credits(rt);
        EXPECT_EQ(rt.screen.row, 24);
        EXPECT_EQ(rt.screen.column, 1);
    });
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        for (std::size_t at = 0; at < row.size(); at += 40) lines.push_back(row.substr(at, 40));
    }
    ASSERT_GT(lines.size(), 24u);
    // The last 23 lines fill rows 1 to 23; row 24 is the cursor's, blank.
    const std::size_t first = lines.size() - 23;
    for (int r = 1; r <= 23; ++r) {
        std::string expected(40, ' ');
        expected.replace(0, lines[first + r - 1].size(), lines[first + r - 1]);
        EXPECT_EQ(t.row_text(r), expected) << "row " << r;
    }
    EXPECT_EQ(t.row_text(24), std::string(40, ' '));
    EXPECT_EQ(t.row_text(25), std::string(40, ' '));
    EXPECT_EQ(t.attribute(25, 40), 0x4F);
}

}  // namespace
}  // namespace zum::test
