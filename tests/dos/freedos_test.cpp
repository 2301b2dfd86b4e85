// What only a real DOS kernel shows: a critical error. DOSBox never raises INT 24h;
// FreeDOS does, for a drive B: that has no diskette in it, and calls it a general
// failure. The program's own handler must answer it: the run ends with its report
// (run-time error 57) and DOS's question "Abort, Retry, Ignore, Fail?" never shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "driver/batch.h"
#include "freedos.h"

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
    // A failed run leaves B: current, as it leaves any drive it failed on. Drive C is
    // made current again before the next program: FreeCOM would otherwise read the
    // empty drive itself to start it, and ask its own question.
    const bool ended = dos.run({"cd \\WORK", "C:\\BIN\\ZUM.COM", "C:", "C:\\BIN\\SNAP.EXE"});
    const Snapshot snap = dos.snapshot();
    // The screen SNAP.EXE saved, or the one the time limit stopped the machine at.
    const TextScreen screen = snap.taken ? snap.screen : dos.stopped_screen().value_or(TextScreen{});
    std::cout << "the final screen (" << GetParam().cpu << ", " << dos.seconds() << " s):\n" << screen.text();
    SCOPED_TRACE("the final screen:\n" + screen.text());
    ASSERT_TRUE(ended) << dos.diagnostics();
    ASSERT_TRUE(snap.taken);

    // The report on its own row, in grey on black, the cursor just behind it.
    const std::string report = "Error 57 at pgm-ctr: " + std::to_string(kSiteChangeDir);
    int report_rows = 0;
    for (int row = 1; row <= 25; ++row) {
        const std::string text = snap.screen.row_text(row);
        for (const char* word : {"abort", "retry", "ignore", "fail"}) {
            EXPECT_EQ(lower(text).find(word), std::string::npos) << "row " << row << ": " << text;
        }
        if (text.find("Error") == std::string::npos) continue;
        ++report_rows;
        EXPECT_EQ(text, report) << "row " << row;
        for (int column = 1; column <= static_cast<int>(report.size()); ++column) {
            EXPECT_EQ(snap.screen.attribute(row, column), 0x07) << "column " << column;
        }
        EXPECT_EQ(snap.cursor_row, row);
        EXPECT_EQ(snap.cursor_column, static_cast<int>(report.size()) + 1);
    }
    EXPECT_EQ(report_rows, 1);
    // Nothing was stamped.
    EXPECT_TRUE(dos.archiver_runs().empty());
}

INSTANTIATE_TEST_SUITE_P(Processors, FreeDosCriticalError,
                         ::testing::Values(Processor{"On486", "486"}, Processor{"OnPentium", "pentium"},
                                           Processor{"OnQemu32", "qemu32"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zum::test
