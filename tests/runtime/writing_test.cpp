// Text output: cells in the buffer, the wrap, the scrolling window, items, zones,
// numbers, the cursor words and the arguments that raise error 5.
#include <gtest/gtest.h>

#include "tests/support/screen_support.h"

namespace zum::test {
namespace {

constexpr std::uint32_t kBda = 0x400;

// The letters repeat after 26, so 80 of them end in B. Cells lost or shifted by a few columns show
// up in a comparison, which a row of one repeated letter would hide.
std::string letters(int n, char first = 'A') {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
    return s;
}

// Each row starts with its own number, so a scroll shows.
void label_rows(Runtime& rt) {
    // Tests compare five cells of a label, the blank after a one-digit number included, because
    // row1 alone is also the start of row10 to row19.
    for (int r = 1; r <= 25; ++r) {
        screen_locate(rt, screen_arg(static_cast<std::uint16_t>(r)), screen_arg(1));
        print(rt, "row" + std::to_string(r));
    }
}

TEST(Writing, ClearBlanksEveryCellInTheAttributeInForceAndHomesTheCursor) {
    TestPc t;
    t.run([](Runtime& rt) {
        label_rows(rt);
        // Background 12 keeps its low three bits, 4, so the attribute is 4 * 16 + 15 = 0x4F. The
        // labels were written in another one, so a cell that the clear skipped would fail.
        screen_color(rt, screen_arg(15), screen_arg(12), screen_absent());
        screen_clear(rt);
        EXPECT_EQ(rt.screen.row, 1);
        EXPECT_EQ(rt.screen.column, 1);
    });
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(t.character(r, c), 0x20) << r << "," << c;
            ASSERT_EQ(t.attribute(r, c), 0x4F) << r << "," << c;
        }
    }
}

TEST(Writing, AWriteEndingAtRow24Column80DefersItsScrollToTheNextWrite) {
    TestPc t;
    t.run([&](Runtime& rt) {
        label_rows(rt);
        screen_locate(rt, screen_arg(24), screen_arg(1));
        print(rt, letters(80));
        EXPECT_EQ(rt.screen.row, 24);
        // Column 0 on row 24 marks a wrap that is still owed: the row is full, but the window has
        // not moved. The next write scrolls first and then starts at column 1.
        EXPECT_EQ(rt.screen.column, 0);
        EXPECT_EQ(t.row_text(1).substr(0, 5), "row1 ") << "nothing scrolled yet";
        EXPECT_EQ(cells(t, 24, 1, 80), letters(80));
        write(rt, "X");
        EXPECT_EQ(t.row_text(1).substr(0, 5), "row2 ");
        EXPECT_EQ(cells(t, 23, 1, 80), letters(80));
        EXPECT_EQ(cells(t, 24, 1, 2), "X ");
        EXPECT_EQ(cells(t, 25, 1, 5), "row25");
    });
}

TEST(Writing, ALineEndAfterADeferredWrapScrollsTwice) {
    TestPc t;
    t.run([&](Runtime& rt) {
        label_rows(rt);
        screen_locate(rt, screen_arg(24), screen_arg(1));
        print(rt, letters(80));
        // Two scrolls come together here: the one the full row still owes, then the line end's
        // own. The letters therefore climb from row 24 to row 22, and rows 23 and 24 are both left
        // blank.
        screen_end_line(rt);
        EXPECT_EQ(t.row_text(1).substr(0, 5), "row3 ");
        EXPECT_EQ(cells(t, 22, 1, 80), letters(80));
        EXPECT_EQ(t.row_text(23), std::string(80, ' '));
        EXPECT_EQ(t.row_text(24), std::string(80, ' '));
        EXPECT_EQ(rt.screen.row, 24);
        EXPECT_EQ(rt.screen.column, 1);
    });
}

TEST(Writing, ALineEndOnRow25ScrollsRows1To24AndRow25KeepsItsText) {
    TestPc t;
    t.run([&](Runtime& rt) {
        screen_color(rt, screen_arg(14), screen_arg(1), screen_absent());
        label_rows(rt);
        // There is no row below 25 to go to, so the line end puts the cursor at row 24, column 1,
        // and moves rows 1 to 24 up by one to make that row blank.
        screen_locate(rt, screen_arg(25), screen_arg(6));
        screen_end_line(rt);
        EXPECT_EQ(rt.screen.row, 24);
        EXPECT_EQ(rt.screen.column, 1);
    });
    EXPECT_EQ(cells(t, 1, 1, 5), "row2 ");
    EXPECT_EQ(cells(t, 23, 1, 5), "row24");
    EXPECT_EQ(t.row_text(24), std::string(80, ' '));
    EXPECT_EQ(t.attribute(24, 40), 0x1E) << "the new row takes the attribute in force";
    EXPECT_EQ(cells(t, 25, 1, 5), "row25");
}

TEST(Writing, AFullRowThenALineEndLeavesTheNextRowAsItWas) {
    TestPc t;
    t.run([&](Runtime& rt) {
        label_rows(rt);
        screen_locate(rt, screen_arg(5), screen_arg(1));
        print(rt, letters(80));
        // Above row 24 the wrap is not deferred: the full row 5 already puts the cursor at row 6,
        // column 1. The line end then goes on to row 7 and writes nothing on row 6.
        screen_end_line(rt);
        EXPECT_EQ(rt.screen.row, 7);
        EXPECT_EQ(rt.screen.column, 1);
    });
    EXPECT_EQ(cells(t, 6, 1, 5), "row6 ");
    EXPECT_EQ(t.cursor_row(), 7);
    EXPECT_EQ(t.cursor_column(), 1);
}

// An item that fits on a line is moved whole to the next one; a longer one wraps.
TEST(Writing, ItemsAreMovedWholeWhenTheyFitAndWrapWhenTheyDoNot) {
    struct Case {
        int column, length;
        int first_row, first_column;  // where the item begins
        int end_row, end_column;      // the cursor after it
    };
    // Column + length - 1 tells whether an item fits. 61 + 20 - 1 = 80 just does; 70 + 20 - 1 = 89
    // does not, so that item begins on row 4. 100 characters fit on no line, so from column 50
    // they fill 31 cells of row 3 and 69 of row 4, leaving the cursor at column 70.
    const Case cases[] = {
        {70, 20, 4, 1, 4, 21},   {61, 20, 3, 61, 4, 1}, {1, 100, 3, 1, 4, 21},
        {50, 100, 3, 50, 4, 70}, {1, 80, 3, 1, 4, 1},   {2, 80, 4, 1, 5, 1},
    };
    for (const Case& k : cases) {
        TestPc t;
        t.run([&](Runtime& rt) {
            screen_locate(rt, screen_arg(3), screen_arg(static_cast<std::uint16_t>(k.column)));
            print(rt, letters(k.length));
            EXPECT_EQ(rt.screen.row, k.end_row) << k.column << "+" << k.length;
            EXPECT_EQ(rt.screen.column, k.end_column) << k.column << "+" << k.length;
        });
        // Counts cells from 0 across row ends, so a wrapped item reads as one run. Row 3, column
        // 50 gives 2 * 80 + 49 = 209; 31 cells on, 240 is row 4, column 1.
        const int at = (k.first_row - 1) * 80 + k.first_column - 1;
        std::string shown;
        for (int i = 0; i < k.length; ++i)
            shown.push_back(static_cast<char>(t.character((at + i) / 80 + 1, (at + i) % 80 + 1)));
        EXPECT_EQ(shown, letters(k.length)) << k.column << "+" << k.length;
    }
}

TEST(Writing, ControlBytesAreStoredAsGlyphsThatEachTakeAColumn) {
    TestPc t;
    // The zero byte is added on its own because a plain literal would end there. The nine bytes
    // take nine columns, so the cursor goes from 10 to 19 on the same row.
    const std::string controls = std::string("\r\n\t\a\x1b\x08", 6) + std::string(1, '\0') + "\x7f\xff";
    t.run([&](Runtime& rt) {
        screen_locate(rt, screen_arg(2), screen_arg(10));
        print(rt, controls);
        EXPECT_EQ(rt.screen.row, 2);
        EXPECT_EQ(rt.screen.column, 10 + static_cast<int>(controls.size()));
    });
    EXPECT_EQ(cells(t, 2, 10, static_cast<int>(controls.size())), controls);
    EXPECT_EQ(t.row_text(3), std::string(80, ' '));
}

TEST(Writing, AnEmptyTextChangesNothing) {
    TestPc t;
    t.run([&](Runtime& rt) {
        // At the right edge and in a deferred wrap: no line end, no scroll.
        for (int column : {80, 1}) {
            label_rows(rt);
            screen_locate(rt, screen_arg(24), screen_arg(static_cast<std::uint16_t>(column)));
            // From column 1 the full row brings about the deferred wrap before the state is noted.
            // An empty text that carried out the owed scroll would then show in the cells and in
            // the cursor.
            if (column == 1) print(rt, letters(80));
            const auto before = page_cells(t, 80);
            const ScreenState state = rt.screen;
            const std::size_t calls = t.pc().video().log().functions.size();
            print(rt, "");
            EXPECT_EQ(page_cells(t, 80), before);
            EXPECT_EQ(rt.screen.row, state.row);
            EXPECT_EQ(rt.screen.column, state.column);
            EXPECT_EQ(t.pc().video().log().functions.size(), calls);
        }
    });
}

TEST(Writing, PrintZonesAreFourteenColumnsAndTheLastOneIsNotEntered) {
    struct Case {
        int column;
        int blanks;  // -1: a line end
    };
    // Zones start at columns 1, 15, 29, 43 and 57. From 13 two blanks reach 15; from 15 a whole
    // zone of 14 reaches 29. From 57 to 70 the next start would be 71, where 14 columns no longer
    // fit, so a line end comes instead.
    for (const Case k :
         {Case{13, 2}, Case{1, 14}, Case{15, 14}, Case{43, 14}, Case{57, -1}, Case{70, -1}, Case{29, 14}}) {
        TestPc t;
        t.run([&](Runtime& rt) {
            screen_color(rt, screen_arg(15), screen_arg(12), screen_absent());
            screen_locate(rt, screen_arg(3), screen_arg(static_cast<std::uint16_t>(k.column)));
            screen_next_zone(rt);
            if (k.blanks < 0) {
                EXPECT_EQ(rt.screen.row, 4) << k.column;
                EXPECT_EQ(rt.screen.column, 1) << k.column;
            } else {
                EXPECT_EQ(rt.screen.row, 3) << k.column;
                EXPECT_EQ(rt.screen.column, k.column + k.blanks) << k.column;
            }
        });
        for (int c = 1; c <= 80; ++c) {
            // A written blank looks like a cell never touched, so the colour tells them apart:
            // 0x4F where the zone step wrote, 0x07 elsewhere. With a line end no cell of row 3 may
            // change.
            const bool written = k.blanks > 0 && c >= k.column && c < k.column + k.blanks;
            ASSERT_EQ(t.attribute(3, c), written ? 0x4F : 0x07) << k.column << " " << c;
        }
    }
}

TEST(Writing, NumbersHaveASignPositionTheirDigitsAndATrailingBlank) {
    struct Case {
        std::int16_t value;
        const char* text;
    };
    // -32768 has no positive counterpart in 16 bits, so digits made by negating the value in that
    // width would go wrong.
    for (const Case k : {Case{1, " 1 "}, Case{10, " 10 "}, Case{32767, " 32767 "}, Case{-5, "-5 "},
                         Case{-32768, "-32768 "}, Case{0, " 0 "}}) {
        TestPc t;
        t.run([&](Runtime& rt) {
            screen_locate(rt, screen_arg(2), screen_arg(3));
            write(rt, "|");
            screen_print_number(rt, k.value);
            write(rt, "|");
        });
        std::string shown(1, '|');  // appended: GCC 12 warns on "|" + std::string (-Wrestrict)
        shown += k.text;
        shown += "| ";
        EXPECT_EQ(cells(t, 2, 3, static_cast<int>(shown.size())), shown);
    }
}

TEST(Writing, ANumberIsAnItemThatIsMovedWholeToTheNextLine) {
    TestPc t;
    t.run([&](Runtime& rt) {
        // Sign position, digit and blank make three characters. From 78 they end at 80 and the
        // cursor wraps; from 79 they would end at 81, so the number moves to row 6 and columns 79
        // and 80 stay blank.
        screen_locate(rt, screen_arg(2), screen_arg(78));
        screen_print_number(rt, 5);  // columns 78 to 80
        EXPECT_EQ(rt.screen.row, 3);
        EXPECT_EQ(rt.screen.column, 1);
        screen_locate(rt, screen_arg(5), screen_arg(79));
        screen_print_number(rt, 5);
        EXPECT_EQ(rt.screen.row, 6);
        EXPECT_EQ(rt.screen.column, 4);
    });
    EXPECT_EQ(cells(t, 2, 78, 3), " 5 ");
    EXPECT_EQ(cells(t, 5, 79, 2), "  ");
    EXPECT_EQ(cells(t, 6, 1, 3), " 5 ");
}

TEST(Writing, ColoursMakeTheirAttributes) {
    struct Case {
        std::uint16_t fg, bg;
        std::uint8_t attribute;
    };
    // The foreground gives its low four bits, and its 16 becomes bit 7; the background gives its
    // low three bits as bits 4 to 6. So 31 on 0 is 0x80 + 0x0F = 0x8F, and 16 on 15 is 0x80 + 0x70
    // = 0xF0.
    for (const Case k : {Case{15, 1, 0x1F}, Case{15, 12, 0x4F}, Case{31, 0, 0x8F}, Case{7, 0, 0x07}, Case{16, 15, 0xF0},
                         Case{0, 8, 0x00}}) {
        TestPc t;
        t.run([&](Runtime& rt) {
            screen_color(rt, screen_arg(k.fg), screen_arg(k.bg), screen_absent());
            EXPECT_EQ(rt.screen.attribute, k.attribute) << k.fg << "," << k.bg;
        });
    }
}

TEST(Writing, AnAbsentColourKeepsItsPartAndTheBorderGoesToTheBios) {
    TestPc t;
    t.run([&](Runtime& rt) {
        screen_color(rt, screen_arg(20), screen_arg(3), screen_absent());  // 0B4h
        // Bit 7 belongs to the foreground's part: a new background keeps it, 0xB4 to 0xE4, while
        // foreground 2 below clears it, 0xE4 to 0x62.
        screen_color(rt, screen_absent(), screen_arg(6), screen_absent());
        EXPECT_EQ(rt.screen.attribute, 0xE4);
        screen_color(rt, screen_arg(2), screen_absent(), screen_arg(9));
        EXPECT_EQ(rt.screen.attribute, 0x62);
        EXPECT_EQ(rt.screen.border, 9);
    });
    EXPECT_EQ(t.pc().video().log().border_sets, 1);
    EXPECT_EQ(t.pc().video().log().border, 9);
}

// The attribute and border in force when the error's report begins: the first
// BIOS call of the report (the end's palette or cursor) sees them.
struct AtError {
    std::uint8_t attribute = 0;
    std::uint8_t border = 0;
    std::uint8_t row = 0, column = 0;
    bool seen = false;
};

// The hooks hold references, so t, seen and armed must outlive the run.
void watch_error(TestPc& t, AtError& seen, const bool& armed) {
    t.prepare = [&t, &seen, &armed](hostpc::HostPc& pc) {
        pc.video().log().observer = [&t, &seen, &armed](const Regs&) {
            // The flag keeps out BIOS calls made before the call under test. Once seen is filled,
            // later calls are ignored, since the report itself moves the cursor.
            if (!armed || seen.seen) return;
            seen =
                AtError{t.rt().screen.attribute, t.rt().screen.border, t.rt().screen.row, t.rt().screen.column, true};
        };
    };
}

TEST(Writing, ColourArgumentsOutOfRangeRaise5AndTheGoodOnesBeforeStay) {
    struct Case {
        ScreenArg fg, bg, border;
        std::uint8_t attribute, border_after;
    };
    // Arguments are taken in the order foreground, background, border, and those before the bad
    // one stay: 14 with background 16 leaves 0x0E, 14 on 2 with border 16 leaves 0x2E. The low
    // byte of 0x0101 is in range, so the whole 16-bit argument has to be checked.
    const Case cases[] = {
        {screen_arg(32), screen_arg(1), screen_absent(), 0x07, 0},
        {screen_arg(0xFFFF), screen_absent(), screen_absent(), 0x07, 0},
        {screen_arg(14), screen_arg(16), screen_absent(), 0x0E, 0},
        {screen_arg(14), screen_arg(2), screen_arg(16), 0x2E, 0},
        {screen_absent(), screen_arg(0x0101), screen_arg(1), 0x07, 0},
    };
    for (const Case& k : cases) {
        TestPc t;
        AtError seen;
        bool armed = false;
        watch_error(t, seen, armed);
        t.run([&](Runtime& rt) {
            armed = true;
            screen_color(rt, k.fg, k.bg, k.border);
            ADD_FAILURE() << "went on after the error";
        });
        EXPECT_EQ(t.error(), kErrorArgument);
        // Without this, a report that made no BIOS call would leave the zeros of AtError, which
        // match the expected border.
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.attribute, k.attribute);
        EXPECT_EQ(seen.border, k.border_after);
        EXPECT_EQ(t.pc().video().log().border_sets, 0);
    }
}

TEST(Writing, LocateOutOfRangeRaises5AndLeavesTheCursorWhereItWas) {
    struct Case {
        ScreenArg row, column;
    };
    // Unlike the colours, a good part is not applied when the other is bad: row 4 with column
    // 0xFFFF leaves the cursor at row 3, column 7. 0x0101 and 0x0105 would pass if just their low
    // bytes were looked at.
    const Case cases[] = {
        {screen_arg(0), screen_arg(1)},        {screen_arg(26), screen_arg(1)},
        {screen_arg(1), screen_arg(81)},       {screen_arg(1), screen_arg(0)},
        {screen_arg(0x0101), screen_absent()}, {screen_absent(), screen_arg(0x0105)},
        {screen_arg(4), screen_arg(0xFFFF)},
    };
    for (const Case& k : cases) {
        TestPc t;
        AtError seen;
        bool armed = false;
        watch_error(t, seen, armed);
        t.run([&](Runtime& rt) {
            screen_locate(rt, screen_arg(3), screen_arg(7));
            armed = true;
            screen_locate(rt, k.row, k.column);
            ADD_FAILURE() << "went on after the error";
        });
        EXPECT_EQ(t.error(), kErrorArgument);
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.row, 3);
        EXPECT_EQ(seen.column, 7);
        EXPECT_EQ(cells(t, 4, 1, 8), "Error 5 ") << "the report follows the cursor that stayed";
    }
}

TEST(Writing, LocateAcceptsEveryCellOfThePage) {
    TestPc t;
    t.run([&](Runtime& rt) {
        screen_locate(rt, screen_arg(25), screen_arg(1));
        EXPECT_EQ(rt.screen.row, 25);
        screen_locate(rt, screen_absent(), screen_arg(80));
        EXPECT_EQ(rt.screen.row, 25);
        EXPECT_EQ(rt.screen.column, 80);
        screen_locate(rt, screen_arg(2), screen_absent());
        EXPECT_EQ(rt.screen.row, 2);
        EXPECT_EQ(rt.screen.column, 80);
        EXPECT_EQ(t.cursor_row(), 2);
        EXPECT_EQ(t.cursor_column(), 80);
    });
    EXPECT_EQ(t.error(), 0);
}

// While the cursor is off the BIOS is not asked: the page's word in the BIOS data
// area follows the cursor.
TEST(Writing, AnInvisibleCursorIsKeptInTheBiosWordOfThePage) {
    TestPc t;
    t.settings.video_page = 2;
    t.run([&](Runtime& rt) {
        const int sets = t.pc().video().log().cursor_sets;
        screen_locate(rt, screen_arg(9), screen_arg(33));
        // The word holds row - 1 in its high byte and column - 1 in its low byte, one word for
        // each page. Row 9, column 33 gives 0x0820, three characters later 0x0823, and row 10,
        // column 1 gives 0x0900.
        EXPECT_EQ(t.pc().read16(kBda + 0x50 + 2 * 2), 0x0820);
        print(rt, "abc");
        EXPECT_EQ(t.pc().read16(kBda + 0x50 + 2 * 2), 0x0823);
        screen_end_line(rt);
        EXPECT_EQ(t.pc().read16(kBda + 0x50 + 2 * 2), 0x0900);
        EXPECT_EQ(t.pc().video().log().cursor_sets, sets);
    });
    // Page 2 of an 80-column mode starts 8,192 bytes into the buffer.
    EXPECT_EQ(t.pc().read8(0xB8000 + 0x2000 + (8 * 80 + 32) * 2), 'a');
    EXPECT_EQ(t.character(9, 33), 'a');
}

TEST(Writing, AVisibleCursorIsSwitchedOffAroundAWriteAndMovedByTheBios) {
    TestPc t;
    t.settings.cursor_shape = 0x0D0E;
    t.run([&](Runtime& rt) {
        display_suspend(rt);  // the cursor shows, as while a child runs
        auto& log = t.pc().video().log();
        // The counts are taken after display_suspend, so that what it does to the cursor is not
        // mixed in with the calls under test.
        const std::size_t shapes = log.shapes_set.size();
        const int sets = log.cursor_sets;
        screen_locate(rt, screen_arg(4), screen_arg(4));
        print(rt, "xyz");
        // The write adds two shapes, the cursor off and then the configured shape again; locate
        // and print each place the cursor once through the BIOS. This check is an ASSERT because
        // the next lines index the new entries.
        ASSERT_EQ(log.shapes_set.size(), shapes + 2);
        EXPECT_EQ(log.shapes_set[shapes], 0x2000);
        EXPECT_EQ(log.shapes_set[shapes + 1], 0x0D0E);
        EXPECT_EQ(log.cursor_sets, sets + 2);
        EXPECT_EQ(t.cursor_row(), 4);
        EXPECT_EQ(t.cursor_column(), 7);
        screen_clear(rt);
        EXPECT_EQ(log.shapes_set.size(), shapes + 4);
        EXPECT_EQ(log.shapes_set.back(), 0x0D0E);
        EXPECT_EQ(t.cursor_row(), 1);
        display_resume(rt);
    });
}

}  // namespace
}  // namespace zum::test
