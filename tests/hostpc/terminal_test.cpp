// The terminal display: what reaches the terminal shows the text buffer, only
// changed cells are drawn, and a log gets the plain text of each full screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "driver/screens.h"
#include "screen_support.h"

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
        bios_call(rt);
        for (const auto& [name, number] :
             {std::pair{"THIRD.ZIP", 3}, std::pair{"AB.ZIP", 10}, std::pair{"AB.ZIP", 11}}) {
            auto& log = t.pc().display().log();
            const auto before = page_cells(t, 80);
            const long cells = log.cells_drawn, moves = log.cursor_moves;
            show_progress(rt, value_of(rt, name), static_cast<std::int16_t>(number));
            bios_call(rt);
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
        display.before_child();
        child_at = c.text().size();
        const long cells = display.log().cells_drawn;
        display.after_child("");
        display.refresh();
        EXPECT_EQ(display.log().cells_drawn - cells, 2000);
    });
    // Whatever the child wrote in between, in its own colours, is painted over.
    const std::string text = c.text();
    VirtualTerminal term;
    term.feed(text.substr(0, child_at) + "\x1b[0;33;41mchild output\x1b[5;1Hmore" + text.substr(child_at));
    EXPECT_EQ(mismatch(term, t, 80), "");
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
        t.pc().display().before_child();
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

}  // namespace
}  // namespace zum::test
