// What only a real DOS kernel shows: a critical error. DOSBox never raises INT 24h;
// FreeDOS does, for a drive B: that has no diskette in it. The program's own
// handler must answer it: the run ends with its report (the error the target's
// traits name: which one depends on the floppy controller) and DOS's question
// "Abort, Retry, Ignore, Fail?" never shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "driver/batch.h"
#include "tests/dos/screen_expect.h"
#include "tests/dos/targets.h"

namespace zum::test {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class FreeDosCriticalError : public ::testing::TestWithParam<Target> {};

TEST_P(FreeDosCriticalError, AnEmptyFloppyDriveEndsWithTheReportAndNoQuestion) {
    const TargetTraits& target = traits_of(GetParam());
    TempFolder c;
    c.write("WORK/ZUM.CFG", "B:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    c.write("COMMENT.TXT", "A comment\r\n");
    make_archives(c.path() / "ZIPS", {"ALPHA.ZIP"});
    const auto dos = make_freedos_pc(GetParam(), c, nullptr, true, 60);
    // The screen before the run is kept as BEFORE.BIN. A failed run leaves B:
    // current, as it leaves any drive it failed on. Drive C is made current again
    // before the next program: FreeCOM would otherwise read the empty drive itself
    // to start it, and ask its own question.
    const bool ended = dos->run({"C:\\BIN\\SNAP.EXE", "ren C:\\SNAP.BIN BEFORE.BIN", "cd \\WORK", "C:\\BIN\\ZUM.COM",
                                 "C:", "C:\\BIN\\SNAP.EXE"});
    const Snapshot before = dos->snapshot("BEFORE.BIN");
    const Snapshot snap = dos->snapshot();
    // The screen SNAP.EXE saved, or the one the time limit stopped the machine at.
    const TextScreen screen = snap.taken ? snap.screen : dos->stopped_screen().value_or(TextScreen{});
    std::cout << "the final screen (" << target.name << ", " << dos->seconds() << " s):\n" << screen.text();
    SCOPED_TRACE("the final screen:\n" + screen.text());

    // DOS's question, or any word of it, on no row (nor on the screen of a machine
    // stopped while waiting for an answer).
    for (int row = 1; row <= 25; ++row) {
        const std::string text = lower(screen.row_text(row));
        for (const char* word : {"abort", "retry", "ignore", "fail"}) {
            EXPECT_EQ(text.find(word), std::string::npos) << "row " << row << ": " << text;
        }
    }
    ASSERT_TRUE(ended) << dos->diagnostics();
    ASSERT_TRUE(before.taken);
    ASSERT_TRUE(snap.taken);
    // The report where the program puts it over the screen before the run, in grey
    // on black, the cursor just behind it; every other cell as the program's rule
    // leaves it (had DOS asked its question and been answered, its lines would be
    // there).
    const ScreenAndCursor expected = report_over({before.screen, before.cursor_row, before.cursor_column},
                                                 target.empty_floppy_error, kSiteChangeDir);
    expect_screens_equal(screen, expected.screen);
    EXPECT_EQ(snap.cursor_row, expected.cursor_row);
    EXPECT_EQ(snap.cursor_column, expected.cursor_column);
    // Nothing was stamped.
    EXPECT_TRUE(dos->archiver_runs().empty());
}

INSTANTIATE_TEST_SUITE_P(Machines, FreeDosCriticalError, ::testing::ValuesIn(available_targets(false, true)),
                         [](const auto& param_info) { return std::string(traits_of(param_info.param).name); });

}  // namespace
}  // namespace zum::test
