// Taking the display over and giving it back: the adapter options, snow
// avoidance, the cursor from start to end, the palette and the error report.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/screen_support.h"

namespace zum::test {
namespace {

using hostpc::Adapter;

// One machine set-up and whether storing a cell should wait for a retrace on it. The what text
// only labels a failure.
struct SnowCase {
    const char* what;
    Adapter adapter;
    std::uint8_t mode;
    std::vector<std::string> environment;
    bool compaq;
    bool waits;
};

// Retrace waits made by a print of ten characters.
long waits_for_a_print(const SnowCase& k) {
    TestPc t;
    t.settings.adapter = k.adapter;
    t.settings.video_mode = k.mode;
    t.settings.compaq_rom = k.compaq;
    for (const auto& e : k.environment) t.settings.environment.push_back(e);
    // Starts at -1 so that a run which never reaches the measurement matches neither 0 nor 10.
    long waits = -1;
    t.run([&](Runtime& rt) {
        // The log counts from the start of the machine, so the value before the print is
        // subtracted to leave the print's own waits.
        const long before = t.pc().video().log().retrace_waits;
        print(rt, "0123456789");
        waits = t.pc().video().log().retrace_waits - before;
    });
    return waits;
}

TEST(SnowAvoidance, EachCellStoreWaitsForARetraceExactlyWhenChosen) {
    // Waiting takes an 80-column colour mode: a Y has no effect in mode 1 or mode 7. Within modes
    // 2 and 3 the option wins over the adapter, with Y or T for yes and N for no, in either case,
    // after an equals sign or a blank. Other values, such as X or 1, fall back to the adapter,
    // where a CGA waits unless the compaq flag is set. The option's name must match exactly, in
    // capitals.
    const SnowCase cases[] = {
        {"CGA, mode 3, told N", Adapter::cga, 3, {"CGASNOWCHK=N"}, false, false},
        {"EGA, mode 3, told Y", Adapter::ega, 3, {"CGASNOWCHK=Y"}, false, true},
        {"CGA, mode 3, nothing told", Adapter::cga, 3, {}, false, true},
        {"CGA, mode 2, nothing told", Adapter::cga, 2, {}, false, true},
        {"CGA, mode 1, told Y", Adapter::cga, 1, {"CGASNOWCHK=Y"}, false, false},
        {"MDA, mode 7, told Y", Adapter::mda, 7, {"CGASNOWCHK=Y"}, false, false},
        {"Hercules, mode 7", Adapter::hercules, 7, {}, false, false},
        {"EGA, mode 3, nothing told", Adapter::ega, 3, {}, false, false},
        {"VGA, mode 3, nothing told", Adapter::vga, 3, {}, false, false},
        {"CGA in the ROM's maker's machine", Adapter::cga, 3, {}, true, false},
        {"CGA, told t, lower case", Adapter::cga, 3, {"CGASNOWCHK t"}, false, true},
        {"CGA, told no with a blank", Adapter::cga, 3, {"CGASNOWCHK no"}, false, false},
        {"EGA, told Y", Adapter::ega, 3, {"CGASNOWCHK=yes"}, false, true},
        {"CGA, a value that decides nothing", Adapter::cga, 3, {"CGASNOWCHK=X"}, false, true},
        {"EGA, a value that decides nothing", Adapter::ega, 3, {"CGASNOWCHK=1"}, false, false},
        {"EGA, the name in lower case", Adapter::ega, 3, {"cgasnowchk=Y"}, false, false},
        {"EGA, a longer name", Adapter::ega, 3, {"CGASNOWCHKX=Y"}, false, false},
    };
    // Ten characters fill ten cells at one wait each, so the count is either 10 or 0 and a partial
    // count fails.
    for (const SnowCase& k : cases) EXPECT_EQ(waits_for_a_print(k), k.waits ? 10 : 0) << k.what;
}

TEST(SnowAvoidance, AClearWaits2000TimesAndAScrollSwitchesTheDisplayOff) {
    TestPc t;
    t.settings.adapter = Adapter::cga;
    t.run([&](Runtime& rt) {
        auto& log = t.pc().video().log();
        long before = log.retrace_waits;
        screen_clear(rt);
        // One wait for each of the 80 x 25 cells. The display stays on during a clear, so the mode
        // register is not written.
        EXPECT_EQ(log.retrace_waits - before, 2000);
        EXPECT_TRUE(log.mode_register_writes.empty());
        // Row 24 is the last row of the scrolling window, so the line end that follows must
        // scroll.
        screen_locate(rt, screen_arg(24), screen_arg(1));
        // The baseline is taken afresh, or the clear's 2000 waits would be counted against the
        // scroll.
        before = log.retrace_waits;
        screen_end_line(rt);
        EXPECT_EQ(log.retrace_waits - before, 0) << "rows move while the display is off";
        // Mode 3's register value from the BIOS copy: bit 3 cleared, then set.
        EXPECT_EQ(log.mode_register_writes, (std::vector<std::uint8_t>{0x21, 0x29}));
        // The register has to end with bit 3 set again, otherwise the screen would stay dark after
        // the scroll.
        EXPECT_EQ(t.pc().video().mode_register(), 0x29);
    });
}

TEST(SnowAvoidance, WithoutItAScrollLeavesTheModeRegisterAlone) {
    TestPc t;
    t.run([&](Runtime& rt) {
        screen_locate(rt, screen_arg(25), screen_arg(1));
        screen_end_line(rt);
        screen_clear(rt);
    });
    // The whole log is checked, without a baseline, so start and end of the runtime must not wait
    // or write the mode register either.
    EXPECT_TRUE(t.pc().video().log().mode_register_writes.empty());
    EXPECT_EQ(t.pc().video().log().retrace_waits, 0);
}

TEST(SnowAvoidance, AClearOnFortyColumnsStoresThe1000CellsDirectly) {
    TestPc t;
    t.settings.adapter = Adapter::cga;
    t.settings.video_mode = 0;
    t.run([&](Runtime& rt) {
        // Only the background is given, so the foreground keeps its 7: background 2 in the high
        // half and 7 in the low half make attribute 0x27.
        screen_color(rt, screen_absent(), screen_arg(2), screen_absent());
        screen_clear(rt);
    });
    EXPECT_EQ(t.pc().video().log().retrace_waits, 0);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.attribute(r, 40), 0x27);
    EXPECT_EQ(t.pc().read8(0xB8000 + 2000 * 2 + 1), 0x07) << "the next page is not touched";
}

TEST(Adapter, HercOptionOrTheProbeMakeAMonochromeCardAHercules) {
    struct Case {
        Adapter adapter;
        std::vector<std::string> environment;
        bool hercules;
    };
    // A Hercules is recognised without any option, and HERC=Y turns a plain MDA into one. On a CGA
    // the same option has no effect, since the card is not monochrome.
    const Case cases[] = {
        {Adapter::hercules, {}, true},     {Adapter::mda, {}, false},         {Adapter::mda, {"HERC=Y"}, true},
        {Adapter::mda, {"HERC=N"}, false}, {Adapter::cga, {"HERC=Y"}, false},
    };
    for (const Case& k : cases) {
        TestPc t;
        t.settings.adapter = k.adapter;
        // A monochrome card needs mode 7, a CGA a colour mode. The printed word then shows that
        // output reaches the right buffer in each case, whatever the flag says.
        t.settings.video_mode = k.adapter == Adapter::cga ? 3 : 7;
        for (const auto& e : k.environment) t.settings.environment.push_back(e);
        t.run([&](Runtime& rt) {
            EXPECT_EQ(rt.screen.hercules, k.hercules);
            print(rt, "mono");
        });
        EXPECT_EQ(cells(t, 1, 1, 4), "mono");
    }
}

TEST(Adapter, VgaOptionOrTheDisplayCombinationMakeAVga) {
    struct Case {
        Adapter adapter;
        std::vector<std::string> environment;
        bool ega, vga;
    };
    // VGA=Y lifts an EGA to a VGA but does nothing for a CGA. VGA=N does not hold back a real VGA,
    // because the adapter is still asked.
    const Case cases[] = {
        {Adapter::vga, {}, true, true},          {Adapter::ega, {}, true, false},
        {Adapter::ega, {"VGA=Y"}, true, true},   {Adapter::vga, {"VGA=N"}, true, true},
        {Adapter::cga, {"VGA=Y"}, false, false},
    };
    for (const Case& k : cases) {
        TestPc t;
        t.settings.adapter = k.adapter;
        for (const auto& e : k.environment) t.settings.environment.push_back(e);
        t.run([&](Runtime& rt) {
            EXPECT_EQ(rt.screen.ega, k.ega);
            EXPECT_EQ(rt.screen.vga, k.vga);
        });
        const auto& f = t.pc().video().log().functions;
        const bool asked_combination = std::find(f.begin(), f.end(), 0x1A) != f.end();
        // Video function 1Ah reports the display combination. It is skipped only where VGA=Y has
        // already settled the matter on an EGA; that row is picked out as the EGA case with one
        // environment entry. The CGA with VGA=Y is still asked.
        EXPECT_EQ(asked_combination, !(k.adapter == Adapter::ega && k.environment.size() == 1));
    }
}

TEST(Palette, AnEgaOrVgaGetsThePaletteAtStartAndEnd) {
    struct Case {
        Adapter adapter;
        std::uint8_t mode;
        // Loads over the whole run, start and end together, so the value is 2 or 0.
        int loads;
        std::array<std::uint8_t, 17> table;
    };
    const std::array<std::uint8_t, 17> colour = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                                 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
    const std::array<std::uint8_t, 17> mono = {0x00, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x00,
                                               0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x00};
    // The mode picks the table, not the adapter: the same EGA gets the colour table in mode 2 and
    // the mono table in mode 7. Adapters older than the EGA get no load at all.
    const Case cases[] = {
        {Adapter::vga, 3, 2, colour}, {Adapter::ega, 2, 2, colour}, {Adapter::ega, 7, 2, mono},
        {Adapter::vga, 1, 2, colour}, {Adapter::cga, 3, 0, {}},     {Adapter::mda, 7, 0, {}},
    };
    for (const Case& k : cases) {
        TestPc t;
        t.settings.adapter = k.adapter;
        t.settings.video_mode = k.mode;
        int at_start = -1;
        t.run([&](Runtime&) { at_start = t.pc().video().log().palette_loads; });
        // Half of the loads must have happened before the body runs; the other half comes when the
        // display is given back.
        EXPECT_EQ(at_start, k.loads / 2);
        EXPECT_EQ(t.pc().video().log().palette_loads, k.loads);
        // Without a load there is no palette to compare. With two, last_palette holds the one from
        // the end of the run.
        if (k.loads > 0) {
            EXPECT_EQ(t.pc().video().log().last_palette, k.table);
        }
    }
}

// A side effect to keep in mind when changing the start-up: the snow option is looked at before
// the adapter is identified. Once it answers, functions 12h and 1Ah are not called, ega stays
// false, and the palette load that goes with an EGA is left out at both ends.
TEST(Palette, WhenTheUserDecidesOnSnowTheAdapterIsNotAskedAndNoPaletteIsLoaded) {
    TestPc t;
    t.settings.environment.push_back("CGASNOWCHK=N");
    t.run([&](Runtime& rt) {
        EXPECT_FALSE(rt.screen.ega);
        EXPECT_FALSE(rt.screen.snow_avoidance);
    });
    const auto& f = t.pc().video().log().functions;
    EXPECT_EQ(std::count(f.begin(), f.end(), 0x12), 0);
    EXPECT_EQ(std::count(f.begin(), f.end(), 0x1A), 0);
    EXPECT_EQ(t.pc().video().log().palette_loads, 0);
}

TEST(Start, NothingIsClearedAndTheFirstOutputGoesWhereTheCursorWas) {
    TestPc t;
    // The settings count from 0 and rt.screen from 1, so 9 and 4 become row 10, column 5.
    t.settings.cursor_row = 9;
    t.settings.cursor_column = 4;
    t.prepare = [](hostpc::HostPc& pc) {
        // Fills the page before the runtime starts. Each word has the attribute in its high byte
        // and the character in its low byte, so cell 0 is 0x1E61, a letter a on attribute 0x1E.
        for (std::uint32_t i = 0; i < 2000; ++i)
            pc.write16(0xB8000 + 2 * i, static_cast<std::uint16_t>(0x1E00 | ('a' + i % 26)));
    };
    t.run([&](Runtime& rt) {
        EXPECT_EQ(rt.screen.row, 10);
        EXPECT_EQ(rt.screen.column, 5);
        write(rt, "#");
    });
    // Compared after the run, so giving the display back must not clear anything either. Only cell
    // 9 * 80 + 4 = 724 may differ: it holds the # in attribute 0x07, the start colour, rather than
    // the 0x1E it replaced.
    for (int i = 0; i < 2000; ++i) {
        const int r = i / 80 + 1, c = i % 80 + 1;
        const std::uint8_t expected = static_cast<std::uint8_t>((r == 10 && c == 5) ? '#' : 'a' + i % 26);
        ASSERT_EQ(t.character(r, c), expected) << r << "," << c;
        ASSERT_EQ(t.attribute(r, c), (r == 10 && c == 5) ? 0x07 : 0x1E) << r << "," << c;
    }
}

TEST(Start, ACursorOnRow25ScrollsOnceAndGoesToRow24Column1) {
    TestPc t;
    // Counted from 0, so this is row 25, which lies below the scrolling window of rows 1 to 24.
    t.settings.cursor_row = 24;
    t.settings.cursor_column = 30;
    t.prepare = [](hostpc::HostPc& pc) {
        // Marks column 1 of each row with a letter, A on row 1 to Y on row 25; a row takes 160
        // bytes. After one scroll A is gone, X has moved from row 24 to 23, row 24 is blank and Y
        // has not moved.
        for (std::uint32_t r = 0; r < 25; ++r)
            pc.linear_memory(0xB8000 + r * 160)[0] = static_cast<std::uint8_t>('A' + r);
    };
    t.run([&](Runtime& rt) {
        EXPECT_EQ(rt.screen.row, 24);
        EXPECT_EQ(rt.screen.column, 1);
        EXPECT_EQ(t.character(1, 1), 'B');
        EXPECT_EQ(t.character(23, 1), 'X');
        EXPECT_EQ(t.character(24, 1), ' ');
        EXPECT_EQ(t.character(25, 1), 'Y');
        EXPECT_EQ(t.cursor_row(), 24);
        EXPECT_EQ(t.cursor_column(), 1);
    });
}

TEST(Start, TheModeDecidesTheBufferTheColumnsAndThePage) {
    struct Case {
        std::uint8_t mode, page;
        Adapter adapter;
        std::uint32_t page_address;
        int columns;
    };
    // Pages are 2048 bytes apart with 40 columns and 4096 with 80. Mode 1 on page 3 therefore
    // starts at 0xB9800, and mode 3 on page 3 at 0xBB000. Mode 7 uses the buffer at 0xB0000.
    const Case cases[] = {
        {0, 0, Adapter::cga, 0xB8000, 40}, {1, 3, Adapter::cga, 0xB8000 + 3 * 2048, 40},
        {2, 1, Adapter::cga, 0xB9000, 80}, {3, 0, Adapter::vga, 0xB8000, 80},
        {7, 0, Adapter::mda, 0xB0000, 80}, {3, 3, Adapter::ega, 0xBB000, 80},
    };
    for (const Case& k : cases) {
        TestPc t;
        t.settings.video_mode = k.mode;
        t.settings.video_page = k.page;
        t.settings.adapter = k.adapter;
        t.run([&](Runtime& rt) {
            EXPECT_EQ(rt.screen.columns, k.columns);
            // The last cell of row 2 depends on both the page and the column count. With 80
            // columns it is cell 159, at offset 318; a wrong width would put the Q elsewhere.
            // Filling it also has to carry the position on to row 3.
            screen_locate(rt, screen_arg(2), screen_arg(static_cast<std::uint16_t>(k.columns)));
            write(rt, "Q");
            EXPECT_EQ(rt.screen.row, 3);
        });
        EXPECT_EQ(t.pc().read8(k.page_address + static_cast<std::uint32_t>((2 * k.columns - 1) * 2)), 'Q')
            << int{k.mode};
    }
}

TEST(Cursor, HiddenFromStartShownForAChildHiddenAfterAndGivenBackAtTheEnd) {
    TestPc t;
    t.settings.cursor_shape = 0x0507;
    t.settings.cursor_row = 2;
    t.run([&](Runtime& rt) {
        auto& video = t.pc().video();
        EXPECT_FALSE(video.cursor_visible());
        // Hiding sets bit 5 of the shape's high byte and keeps the scan lines: 0x0507 becomes
        // 0x2507.
        EXPECT_EQ(video.cursor_shape(), 0x2507);
        screen_locate(rt, screen_arg(6), screen_arg(1));
        // Before a child runs, the cursor gets its original shape back and is placed where the
        // runtime's output stands, here row 6, column 1.
        display_suspend(rt);
        EXPECT_TRUE(video.cursor_visible());
        EXPECT_EQ(video.cursor_shape(), 0x0507);
        EXPECT_EQ(t.cursor_row(), 6);
        EXPECT_EQ(t.cursor_column(), 1);
        // The child moves the cursor and writes.
        Regs r{};
        // Video function 02h sets the cursor from DH and DL, counted from 0, so 0x1010 means row
        // 17, column 17.
        r.ax = 0x0200;
        r.dx = 0x1010;
        t.pc().int86(0x10, r);
        display_resume(rt);
        EXPECT_FALSE(video.cursor_visible());
        // The runtime's own position wins over the one the child left, so the next write continues
        // on row 6.
        EXPECT_EQ(t.cursor_row(), 6);
        write(rt, "after");
        screen_locate(rt, screen_arg(9), screen_arg(12));
    });
    EXPECT_EQ(cells(t, 6, 1, 5), "after");
    EXPECT_TRUE(t.pc().video().cursor_visible());
    EXPECT_EQ(t.pc().video().cursor_shape(), 0x0507);
    // At the end the cursor stands at the last position the program chose, though it was hidden
    // while that was set.
    EXPECT_EQ(t.cursor_row(), 9);
    EXPECT_EQ(t.cursor_column(), 12);
}

TEST(Cursor, TwoReportedShapesAreTakenAsOthers) {
    struct Case {
        std::uint8_t mode;
        Adapter adapter;
        std::uint16_t reported, start;
    };
    // 0x0067 is taken as 0x0607 in either mode, and 0x0607 as 0x0B0C in mode 7 only. The two
    // replacements do not chain: 0x0067 in mode 7 ends as 0x0607, not 0x0B0C. A shape that is
    // already hidden, 0x2607, is kept.
    const Case cases[] = {
        {7, Adapter::mda, 0x0607, 0x0B0C}, {3, Adapter::vga, 0x0607, 0x0607}, {3, Adapter::vga, 0x0067, 0x0607},
        {7, Adapter::mda, 0x0067, 0x0607}, {7, Adapter::mda, 0x0B0C, 0x0B0C}, {3, Adapter::cga, 0x2607, 0x2607},
    };
    for (const Case& k : cases) {
        TestPc t;
        t.settings.video_mode = k.mode;
        t.settings.adapter = k.adapter;
        t.settings.cursor_shape = k.reported;
        t.run([&](Runtime& rt) {
            EXPECT_EQ(rt.screen.start_shape, k.start);
            EXPECT_EQ(t.pc().video().cursor_shape(), k.start | 0x2000);
        });
        // What is given back is the replaced shape, not the reported one. For 0x2607 this means
        // that the cursor is still hidden at the end.
        EXPECT_EQ(t.pc().video().cursor_shape(), k.start) << std::hex << k.reported;
    }
}

TEST(ErrorReport, FollowsALineEndInLightGreyAndTheCursorStandsBehindIt) {
    TestPc t;
    t.run([&](Runtime& rt) {
        // The background keeps only its low three bits: 12 becomes 4, which with foreground 15
        // gives the 0x4F found behind the report.
        screen_color(rt, screen_arg(15), screen_arg(12), screen_absent());
        screen_clear(rt);
        screen_locate(rt, screen_arg(6), screen_arg(1));
        // Sets the position that the report prints after pgm-ctr.
        at(rt, 152);
        raise_error(rt, kErrorFileNotFound);
    });
    const std::string report = "Error 53 at pgm-ctr: 152";
    // The cursor was already at the start of row 6, so the line end before the report leaves that
    // row empty and the text goes to row 7.
    EXPECT_EQ(t.row_text(6), std::string(80, ' ')) << "one empty row between";
    EXPECT_EQ(cells(t, 7, 1, 25), report + " ");
    for (int c = 1; c <= 24; ++c) EXPECT_EQ(t.attribute(7, c), 0x07) << c;
    // The report is 24 characters long. Column 25 still has the program's colour, which shows that
    // light grey is used for the text alone.
    EXPECT_EQ(t.attribute(7, 25), 0x4F);
    EXPECT_TRUE(t.pc().video().cursor_visible());
    EXPECT_EQ(t.cursor_row(), 7);
    EXPECT_EQ(t.cursor_column(), 25);
}

TEST(ErrorReport, AnInternalErrorHasNoLocation) {
    TestPc t;
    t.run([&](Runtime& rt) {
        at(rt, 152);
        raise_error(rt, kErrorNoSerialPort);
    });
    EXPECT_EQ(cells(t, 2, 1, 10), "Error 244 ");
}

// The report is written like any other output: at the bottom the window scrolls,
// at the right edge it wraps, and nothing of it is cut.
TEST(ErrorReport, AtTheBottomAndAtTheRightEdgeTheReportIsNeverCut) {
    struct Case {
        std::uint8_t mode;
        std::uint16_t row, column;
        std::uint16_t position;
    };
    // 65535 is the largest 16-bit position and gives the longest number, on 80 and on 40 columns.
    // The third case, row 12, has room below and needs no scroll.
    for (const Case k : {Case{3, 25, 80, 65535}, Case{1, 24, 40, 65535}, Case{1, 12, 1, 9}}) {
        TestPc t;
        t.settings.video_mode = k.mode;
        t.run([&](Runtime& rt) {
            screen_locate(rt, screen_arg(25), screen_arg(1));
            // A marker on row 25. It lies outside the scrolling window and must survive the scroll
            // that the report causes.
            write(rt, "bottom");
            screen_locate(rt, screen_arg(k.row), screen_arg(k.column));
            at(rt, k.position);
            raise_error(rt, 240);
        });
        const std::string report = "Error 240 at pgm-ctr: " + std::to_string(k.position);
        // From row 24 or 25 the report ends up on row 24; from row 12 it simply moves to row 13.
        const int row = k.row >= 24 ? 24 : k.row + 1;
        EXPECT_EQ(cells(t, row, 1, static_cast<int>(report.size())), report);
        EXPECT_EQ(cells(t, 25, 1, 6), "bottom");
        EXPECT_EQ(t.cursor_row(), row);
        // With position 65535 the text has 27 characters, so the cursor ends in column 28, within
        // a 40-column row.
        EXPECT_EQ(t.cursor_column(), static_cast<int>(report.size()) + 1);
    }
}

TEST(ErrorReport, AReportReachingTheRightEdgeWrapsOntoTheNextRow) {
    // The report always starts at column 1, so only a write that is already
    // near the edge shows the wrap: the same writer carries the report.
    TestPc t;
    t.settings.video_mode = 0;
    t.run([&](Runtime& rt) {
        screen_locate(rt, screen_arg(3), screen_arg(30));
        // Mode 0 has 40 columns, so columns 30 to 40 take the first 11 of the 24 characters. The
        // other 13 go to row 4, beginning with the blank, which is not dropped at the wrap.
        write(rt, "Error 53 at pgm-ctr: 152");
        EXPECT_EQ(rt.screen.row, 4);
    });
    EXPECT_EQ(cells(t, 3, 30, 11), "Error 53 at");
    EXPECT_EQ(cells(t, 4, 1, 13), " pgm-ctr: 152");
}

}  // namespace
}  // namespace zum::test
