// What only a real DOS kernel shows: a critical error. DOSBox never raises INT 24h;
// FreeDOS does, for a drive B: that has no diskette in it, and calls it a general
// failure. The program's own handler must answer it: the run ends with its report
// (run-time error 57) and DOS's question "Abort, Retry, Ignore, Fail?" never shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "driver/batch.h"
#include "tests/dos/freedos.h"

namespace zum::test {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

struct Processor {
    const char* name;
    const char* cpu;  // QEMU's -cpu
};

void PrintTo(const Processor& processor, std::ostream* os) { *os << processor.name; }

class FreeDosCriticalError : public ::testing::TestWithParam<Processor> {};

TEST_P(FreeDosCriticalError, AnEmptyFloppyDriveEndsWithTheReportAndNoQuestion) {
    TempFolder c;
    c.write("WORK/ZUM.CFG", "B:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    c.write("COMMENT.TXT", "A comment\r\n");
    make_archives(c.path() / "ZIPS", {"ALPHA.ZIP"});
    FreeDos dos(c, FreeDosSettings{nullptr, GetParam().cpu, true, 30});
    // The screen before the run is kept as BEFORE.BIN. A failed run leaves B:
    // current, as it leaves any drive it failed on. Drive C is made current again
    // before the next program: FreeCOM would otherwise read the empty drive itself
    // to start it, and ask its own question.
    const bool ended = dos.run({"C:\\BIN\\SNAP.EXE", "ren C:\\SNAP.BIN BEFORE.BIN", "cd \\WORK", "C:\\BIN\\ZUM.COM",
                                "C:", "C:\\BIN\\SNAP.EXE"});
    const Snapshot before = dos.snapshot("BEFORE.BIN");
    const Snapshot snap = dos.snapshot();
    // The screen SNAP.EXE saved, or the one the time limit stopped the machine at.
    const TextScreen screen = snap.taken ? snap.screen : dos.stopped_screen().value_or(TextScreen{});
    std::cout << "the final screen (" << GetParam().cpu << ", " << dos.seconds() << " s):\n" << screen.text();
    SCOPED_TRACE("the final screen:\n" + screen.text());

    // DOS's question, or any word of it, on no row (nor on the screen of a machine
    // stopped while waiting for an answer).
    for (int row = 1; row <= 25; ++row) {
        const std::string text = lower(screen.row_text(row));
        for (const char* word : {"abort", "retry", "ignore", "fail"}) {
            EXPECT_EQ(text.find(word), std::string::npos) << "row " << row << ": " << text;
        }
    }
    ASSERT_TRUE(ended) << dos.diagnostics();
    ASSERT_TRUE(before.taken);
    ASSERT_TRUE(snap.taken);
    // The report on the line after the cursor's, in grey on black, the cursor just
    // behind it; every other cell of the screen as it was before the run (had
    // DOS asked its question and been answered, its lines would be there).
    const std::string report = "Error 57 at pgm-ctr: " + std::to_string(kSiteChangeDir);
    const int report_row = before.cursor_row + 1;
    EXPECT_EQ(screen.row_text(report_row), report);
    for (int column = 1; column <= static_cast<int>(report.size()); ++column) {
        EXPECT_EQ(screen.attribute(report_row, column), 0x07) << "column " << column;
    }
    EXPECT_EQ(snap.cursor_row, report_row);
    EXPECT_EQ(snap.cursor_column, static_cast<int>(report.size()) + 1);
    for (int row = 1; row <= 25; ++row) {
        if (row == report_row) continue;
        EXPECT_EQ(screen.row_text(row), before.screen.row_text(row)) << "row " << row;
        for (int column = 1; column <= 80; ++column) {
            if (screen.attribute(row, column) != before.screen.attribute(row, column)) {
                ADD_FAILURE() << "attribute of row " << row << ", column " << column;
                break;
            }
        }
    }
    // Nothing was stamped.
    EXPECT_TRUE(dos.archiver_runs().empty());
}

INSTANTIATE_TEST_SUITE_P(Processors, FreeDosCriticalError,
                         ::testing::Values(Processor{"On486", "486"}, Processor{"OnPentium", "pentium"},
                                           Processor{"OnQemu32", "qemu32"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zum::test
