// The terminal display: what reaches the terminal shows the text buffer, only
// changed cells are drawn, and a log gets the plain text of each full screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "driver/screens.h"
#include "runtime/display.h"
#include "tests/support/screen_support.h"

namespace zum::test {
namespace {

// A file that stands for the terminal.
struct Capture {
    TempFolder folder;
    std::string path = (folder.path() / "terminal").string();
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ~Capture() { ::close(fd); }
    std::string text() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

void on_terminal(TestPc& t, const Capture& c, bool terminal = true) {
    t.settings.display_fd = c.fd;
    t.settings.display_is_terminal = terminal;
}

// Asks the BIOS something, as the program does between screens: the display
// looks at the buffer then.
void bios_call(Runtime& rt) {
    Regs r{};
    r.ax = 0x0F00;
    rt.pc->int86(0x10, r);
}

TEST(TerminalDisplay, EveryByteShowsAsItsGlyphAndNoneAsAControl) {
    TestPc t;
    Capture c;
    on_terminal(t, c);
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    t.run([&](Runtime& rt) {
        screen_color(rt, screen_arg(31), screen_arg(5), screen_absent());
        screen_locate(rt, screen_arg(2), screen_arg(1));
        write(rt, all);
    });
    VirtualTerminal term;
    term.feed(c.text());
    EXPECT_EQ(term.stray_controls, 0);
    EXPECT_EQ(term.unknown_sequences, 0);
    EXPECT_EQ(mismatch(term, t, 80), "");
    EXPECT_EQ(term.at(1, 0x1B).glyph, U'←');
    EXPECT_EQ(term.at(1, 0x01).glyph, U'☺');
    EXPECT_EQ(term.at(2, 0x7F - 80).glyph, U'⌂');
    EXPECT_TRUE(term.at(1, 5).blink);
    // The end leaves the terminal's cursor shown, on a fresh line below the
    // program's cursor, where the shell's prompt goes.
    EXPECT_TRUE(term.cursor_visible);
    EXPECT_EQ(term.row(), t.cursor_row());
    EXPECT_EQ(term.column(), 0);
    EXPECT_NE(c.text().find("\x1b[0m"), std::string::npos);
}

TEST(TerminalDisplay, EveryAttributeShowsInItsColours) {
    TestPc t;
    Capture c;
    on_terminal(t, c);
    t.run([&](Runtime& rt) {
        for (int a = 0; a < 256; ++a) {
            rt.screen.attribute = static_cast<std::uint8_t>(a);
            write(rt, "x");
        }
    });
    VirtualTerminal term;
    term.feed(c.text());
    EXPECT_EQ(mismatch(term, t, 80), "");
}

TEST(TerminalDisplay, NothingIsDrawnBeforeTheProgramWritesAndTheCursorStaysHidden) {
    TestPc t;
    Capture c;
    on_terminal(t, c);
    std::size_t before = 0;
    t.run([&](Runtime& rt) {
        bios_call(rt);
        const std::string shown = c.text();
        before = t.pc().display().log().cells_drawn;
        EXPECT_NE(shown.find("\x1b[?25l"), std::string::npos);
        EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos);
    });
    EXPECT_EQ(before, 0u);
}

// The cells a progress screen changes over the one before it, and how many runs
// of consecutive changed cells they make.
struct Changes {
    long cells = 0, runs = 0;
};
Changes changes(const std::vector<std::uint16_t>& before, const std::vector<std::uint16_t>& after) {
    Changes k;
    bool in_run = false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool changed = before[i] != after[i];
        if (changed) ++k.cells;
        // A run also ends at the end of a row: the terminal's cursor is moved there.
        if (changed && (!in_run || i % 80 == 0)) ++k.runs;
        in_run = changed;
    }
    return k;
}

TEST(TerminalDisplay, OnlyChangedCellsAreDrawnWithACursorMoveBeforeEachRun) {
    TestPc t;
    Capture c;
    on_terminal(t, c);
    t.run([&](Runtime& rt) {
        show_progress(rt, value_of(rt, "FIRST.ZIP"), 1);
        show_progress(rt, value_of(rt, "SECOND.ZIP"), 2);
        t.pc().display().show_now();
        for (const auto& [name, number] :
             {std::pair{"THIRD.ZIP", 3}, std::pair{"AB.ZIP", 10}, std::pair{"AB.ZIP", 11}}) {
            auto& log = t.pc().display().log();
            const auto before = page_cells(t, 80);
            const long cells = log.cells_drawn, moves = log.cursor_moves;
            show_progress(rt, value_of(rt, name), static_cast<std::int16_t>(number));
            t.pc().display().show_now();
            const Changes k = changes(before, page_cells(t, 80));
            EXPECT_GT(k.cells, 0);
            EXPECT_EQ(log.cells_drawn - cells, k.cells) << name;
            EXPECT_EQ(log.cursor_moves - moves, k.runs) << name;
        }
    });
    VirtualTerminal term;
    term.feed(c.text());
    EXPECT_EQ(mismatch(term, t, 80), "");
}

TEST(TerminalDisplay, AfterAChildEveryCellIsDrawnAgain) {
    TestPc t;
    Capture c;
    on_terminal(t, c);
    std::size_t child_at = 0;
    t.run([&](Runtime& rt) {
        show_progress(rt, value_of(rt, "ONE.ZIP"), 1);
        auto& display = t.pc().display();
        display.child_starting();
        child_at = c.text().size();
        const long cells = display.log().cells_drawn;
        display.child_ended(hostpc::ChildEnd{});
        display.show_now();
        EXPECT_EQ(display.log().cells_drawn - cells, 2000);
    });
    // Whatever the child wrote in between, in its own colours, is painted over.
    const std::string text = c.text();
    VirtualTerminal term;
    term.feed(text.substr(0, child_at) + "\x1b[0;33;41mchild output\x1b[5;1Hmore" + text.substr(child_at));
    EXPECT_EQ(mismatch(term, t, 80), "");
}

TEST(TerminalDisplay, TheScreenAfterAChildGoesOutWholeInOneWriteAndTheOneBeforeItNever) {
    TestPc t;
    Capture c;
    on_terminal(t, c);
    std::size_t child_at = 0;
    t.run([&](Runtime& rt) {
        auto& display = t.pc().display();
        show_progress(rt, value_of(rt, "ONE.ZIP"), 1);
        display_suspend(rt);
        display.child_starting();
        child_at = c.text().size();
        display.child_ended(hostpc::ChildEnd{});
        const long writes = display.log().writes, cells = display.log().cells_drawn;
        // The run time hides the cursor again, the program draws its next screen
        // and runs the next child.
        display_resume(rt);
        show_progress(rt, value_of(rt, "TWO.ZIP"), 2);
        display_suspend(rt);
        display.child_starting();
        EXPECT_EQ(display.log().writes - writes, 1);
        EXPECT_EQ(display.log().cells_drawn - cells, 2000);
    });
    const std::string text = c.text();
    EXPECT_EQ(text.find("ONE.ZIP", child_at), std::string::npos) << "the screen before the child was drawn again";
    EXPECT_NE(text.find("TWO.ZIP", child_at), std::string::npos);
    VirtualTerminal term;
    term.feed(text.substr(0, child_at) + "\x1b[0;33;41mchild output\x1b[5;1Hmore" + text.substr(child_at));
    EXPECT_EQ(mismatch(term, t, 80), "");
}

// Runs of blanks go out as erases in their colour, where the terminal erases in
// the colour in force; either way the terminal shows the buffer.
TEST(TerminalDisplay, BlanksInOneColourGoOutAsOneEraseWhereTheTerminalErasesInIt) {
    long bytes[2] = {0, 0};
    for (const bool erases : {false, true}) {
        TestPc t;
        Capture c;
        on_terminal(t, c);
        t.settings.terminal_erases_in_colour = erases;
        t.run([&](Runtime& rt) {
            show_progress(rt, value_of(rt, "ERASED.ZIP"), 7);
            t.pc().display().show_now();
            screen_color(rt, screen_arg(14), screen_arg(2), screen_absent());
            screen_locate(rt, screen_arg(12), screen_arg(30));
            print(rt, "A        B");  // eight blanks between two letters
            show_credits(rt);
        });
        const std::string text = c.text();
        VirtualTerminal term;
        term.feed(text);
        EXPECT_EQ(term.unknown_sequences, 0);
        EXPECT_EQ(mismatch(term, t, 80), "") << (erases ? "erasing" : "spaces");
        EXPECT_EQ(text.find("\x1b[80X") != std::string::npos, erases);
        bytes[erases ? 1 : 0] = static_cast<long>(text.size());
    }
    EXPECT_LT(bytes[1] * 2, bytes[0]) << "erases make the screens less than half as long";
}

TEST(TerminalDisplay, OnlyAWindowOfGnuScreenWithoutTmuxInsideErasesInItsOwnColours) {
    const struct {
        const char* sty;
        const char* tmux;
        bool erases_in_colour;
    } cases[] = {
        {nullptr, nullptr, true},
        {"", nullptr, true},
        {"1234.pts-0.host", nullptr, false},
        {"1234.pts-0.host", "", false},
        {"1234.pts-0.host", "/tmp/tmux-0/default,99,0", true},
        {nullptr, "/tmp/tmux-0/default,99,0", true},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(hostpc::terminal_erases_in_colour(k.sty, k.tmux), k.erases_in_colour)
            << (k.sty ? k.sty : "(no STY)") << " " << (k.tmux ? k.tmux : "(no TMUX)");
    }
}

TEST(TerminalDisplay, OnFortyColumnsTheTopLeftFortyColumnsAreUsed) {
    TestPc t;
    Capture c;
    on_terminal(t, c);
    t.settings.video_mode = 1;
    t.run([&](Runtime& rt) {
        show_progress(rt, value_of(rt, "FORTY.ZIP"), 4);
        show_credits(rt);
    });
    VirtualTerminal term(25, 80);
    term.feed(c.text());
    EXPECT_EQ(mismatch(term, t, 40), "");
    for (int r = 0; r < 25; ++r) EXPECT_EQ(term.at(r, 40).fg, -1) << "column 41 is never drawn";
}

TEST(TerminalDisplay, ALogGetsThePlainTextOfEachCompleteScreen) {
    TestPc t;
    Capture c;
    on_terminal(t, c, false);
    t.run([&](Runtime& rt) {
        show_progress(rt,
                      value_of(rt, std::string("A\x1b"
                                               "B.ZIP")),
                      1);
        t.pc().display().child_starting();
        show_credits(rt);
    });
    const std::string log = c.text();
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(t.pc().display().log().screens_written, 2);
    // Each screen under a numbered line of its own, so that one can be told from
    // the next.
    const std::string first =
        "---- screen 1 ----\n"
        "╥─┐╥─┐╓─┐╥─┐╓─┐╥─┐╥┌╥─┐╓─┐\n╟─┘╟┬┘╟─ ╟─┘╟─┤╟┬┘║ ║ │║┌┐\n╨  ╨└┘╙─┘╨  ╨ ┴╨└┘╨ ╨ ┴╙─┘\n"
        "A←B.ZIP\nFILE NUMBER    1\n"
        "---- screen 2 ----\n";
    ASSERT_GE(log.size(), first.size());
    EXPECT_EQ(log.substr(0, first.size()), first);
    EXPECT_EQ(log.substr(first.size()), t.pc().display().screen_text());
}

struct PlacementCase {
    const char* name;
    int window_rows;
    std::optional<hostpc::CursorPosition> cursor;
    hostpc::AreaPlacement expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class AreaPlacement : public ::testing::TestWithParam<PlacementCase> {};

// Where the area goes for the cursor the terminal reports: the program's cursor
// where the terminal's stands (so a report's line end leaves the cursor's row
// empty, as on a PC), the report's line end inside the run time's rows 1 to 24,
// and the rows above the cursor (and its own, when it stands after some text) the
// user's.
TEST_P(AreaPlacement, PutsTheProgramsCursorWhereTheTerminalsStands) {
    const PlacementCase c = GetParam();
    const hostpc::AreaPlacement p = hostpc::place_area(c.window_rows, c.cursor, 80);
    EXPECT_EQ(p.origin_row, c.expected.origin_row);
    EXPECT_EQ(p.cursor_row, c.expected.cursor_row);
    EXPECT_EQ(p.cursor_column, c.expected.cursor_column);
    EXPECT_EQ(p.last_user_row, c.expected.last_user_row);
}

INSTANTIATE_TEST_SUITE_P(
    Cursors, AreaPlacement,
    ::testing::Values(
        // A fresh window: nothing is the user's, and the program starts at the top.
        PlacementCase{"TopOfAnEmptyWindow", 25, hostpc::CursorPosition{0, 0}, {0, 0, 0, -1}},
        // Five lines, the cursor at the start of the sixth: the program's cursor
        // there too, so that its line end leaves the sixth empty.
        PlacementCase{"BelowFiveLines", 25, hostpc::CursorPosition{5, 0}, {0, 5, 0, 4}},
        // After a prompt on row 3: that row is the user's too.
        PlacementCase{"AfterAPrompt", 25, hostpc::CursorPosition{3, 12}, {0, 3, 12, 3}},
        // At the bottom of a window: the area moves down, the report's line end
        // on its row 24 (the terminal scrolls to show it).
        PlacementCase{"BottomOfSixtyRows", 60, hostpc::CursorPosition{59, 0}, {37, 22, 0, 58}},  // the 60th row
        PlacementCase{"BottomOfTwentyFourRows", 24, hostpc::CursorPosition{23, 0}, {1, 22, 0, 22}},
        // A terminal that did not say: the whole window may be the user's.
        PlacementCase{"NotKnown", 25, std::nullopt, {2, 22, 0, 24}}),
    [](const ::testing::TestParamInfo<PlacementCase>& param_info) { return std::string(param_info.param.name); });

// A terminal of 80 x 25 whose cursor stands at the start of row 6, under five
// lines of the user's: what the display writes is fed to a terminal that shows
// them.
struct UserTerminal {
    static constexpr const char* kLines = "line 1\nline 2\nline 3\nline 4\nline 5\n";
    VirtualTerminal term;
    void place(TestPc& t, const Capture& c) {
        on_terminal(t, c);
        t.settings.terminal_rows = 25;
        t.settings.terminal_columns = 80;
        t.settings.terminal_cursor_row = 5;
        t.settings.terminal_cursor_column = 0;
    }
    void show(const Capture& c) {
        term.feed(kLines);
        term.feed(c.text());
    }
};

// An error report made before any screen goes below the user's lines, which stay
// as they were, behind the empty row its line end leaves (as on a PC); the prompt
// then starts on the line below it.
TEST(TerminalDisplay, AnEarlyReportGoesUnderTheUsersLines) {
    TestPc t;
    Capture c;
    UserTerminal user;
    user.place(t, c);
    t.run([&](Runtime& rt) { raise_error(rt, kErrorFileNotFound); });
    user.show(c);
    EXPECT_EQ(user.term.stray_controls, 0);
    EXPECT_EQ(user.term.unknown_sequences, 0);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(user.term.text_of_row(r), U"line " + std::u32string(1, U'1' + r));
    EXPECT_EQ(user.term.text_of_row(5), U"");
    EXPECT_EQ(user.term.text_of_row(6), U"Error 53");
    EXPECT_TRUE(user.term.scrollback.empty());
    EXPECT_EQ(user.term.row(), 7);
    EXPECT_EQ(user.term.column(), 0);
    EXPECT_TRUE(user.term.cursor_visible);
}

// When the program clears its screen, the user's lines go up into the
// scrollback, in order, as a terminal's own clear moves them, and the screen is
// drawn from the window's top.
TEST(TerminalDisplay, AClearMovesTheUsersLinesIntoTheScrollback) {
    TestPc t;
    Capture c;
    UserTerminal user;
    user.place(t, c);
    t.run([&](Runtime& rt) {
        show_progress(rt, value_of(rt, "FIRST.ZIP"), 1);
        show_credits(rt);
    });
    user.show(c);
    EXPECT_EQ(user.term.stray_controls, 0);
    EXPECT_EQ(user.term.unknown_sequences, 0);
    ASSERT_GE(user.term.scrollback.size(), 5u);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(user.term.scrollback[r], U"line " + std::u32string(1, U'1' + r));
    EXPECT_EQ(mismatch(user.term, t, 80), "");
    // The credits leave the cursor at the start of the empty row below them: the
    // prompt goes there.
    ASSERT_EQ(t.cursor_column(), 1);
    EXPECT_EQ(user.term.row(), t.cursor_row() - 1);
    EXPECT_EQ(user.term.column(), 0);
}

// A terminal that cannot draw gets the log: not one control sequence, whatever
// the program stores.
TEST(TerminalDisplay, ATerminalThatCannotDrawGetsPlainText) {
    TestPc t;
    Capture c;
    on_terminal(t, c, false);
    t.settings.terminal_rows = 25;
    t.settings.terminal_columns = 80;
    t.run([&](Runtime& rt) {
        show_progress(rt, value_of(rt, std::string("\x1b[2J\x07.ZIP")), 1);
        t.pc().display().child_starting();
        hostpc::ChildEnd run;
        run.number = 1;
        run.command = "a note";
        t.pc().display().child_ended(run);
        raise_error(rt, kErrorFileNotFound);
    });
    const std::string log = c.text();
    for (const char b : log) EXPECT_TRUE(static_cast<unsigned char>(b) >= 0x20 || b == '\n') << int(b);
    EXPECT_NE(log.find("←[2J•.ZIP\nFILE NUMBER    1\nrun 1: a note  -- done\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error 53"), std::string::npos) << log;
}

// A window too small for the screens gets the log, under a line that says why.
TEST(TerminalDisplay, AWindowTooSmallGetsTheLogWithANote) {
    TestPc t;
    Capture c;
    on_terminal(t, c);
    t.settings.terminal_rows = 10;
    t.settings.terminal_columns = 40;
    t.run([&](Runtime& rt) { show_progress(rt, value_of(rt, "SMALL.ZIP"), 1); });
    const std::string log = c.text();
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_EQ(log.rfind("zum: the window is smaller than 80x24; the screens follow as text\n---- screen 1 ----\n", 0),
              0u)
        << log;
    EXPECT_NE(log.find("SMALL.ZIP\nFILE NUMBER    1\n"), std::string::npos) << log;
}

// Between two looks the program's stores are gathered into one write: a run of
// BIOS and DOS calls that changes the screen many times writes once when the
// cursor shows for the child, and once more when it hides again.
TEST(TerminalDisplay, AProgressScreenReachesTheTerminalInOneWrite) {
    TestPc t;
    Capture c;
    on_terminal(t, c);
    std::size_t before = 0;
    t.run([&](Runtime& rt) {
        show_progress(rt, value_of(rt, "FIRST.ZIP"), 1);
        before = c.text().size();
        show_progress(rt, value_of(rt, "SECOND.ZIP"), 2);
        EXPECT_EQ(c.text().size(), before) << "nothing written while the program works on";
        t.pc().display().child_starting();
        EXPECT_GT(c.text().size(), before);
    });
    VirtualTerminal term;
    term.feed(c.text());
    EXPECT_EQ(mismatch(term, t, 80), "");
}

}  // namespace
}  // namespace zum::test
