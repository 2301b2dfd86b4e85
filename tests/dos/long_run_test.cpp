// Long runs of ZUM.COM on a DOS machine. Two thousand archives take the string space
// round many times: released values must serve new ones, and every block copy and
// fill must reach the memory past the first 64 KiB of the program's segment, where
// the string space lies (a fill there through a 16-bit index once landed on the
// program's own start and ended the run with error 67 after 92 archives).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/dos/dos_pc.h"
#ifdef ZUM_DOSBOX
#include "tests/dos/dosbox.h"
#endif
#ifdef ZUM_BOCHS
#include "tests/dos/bochs.h"
#endif

namespace zum::test {
namespace {

// ZUM.CFG in C:\, the comment file and the archives with names of the longest kind
// (eight letters and an extension), which the recording archiver never changes.
void lay_out(const TempFolder& c, int archives) {
    c.write("ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    c.write("COMMENT.TXT", "A comment\r\n");
    std::filesystem::create_directories(c.path() / "ZIPS");
    for (int i = 0; i < archives; ++i) {
        const std::string number = std::to_string(10000 + i).substr(1);
        std::ofstream(c.path() / "ZIPS" / ("ARCH" + number + ".ZIP")).put('z');
    }
}

// The archiver runs of one run of ZUM.COM, and whether it came back to DOS with no
// error report on the screen.
struct LongRun {
    std::size_t archiver_runs = 0;
    bool back_in_dos = false;
    bool error_reported = false;
    std::string screen;
};

LongRun run_zum(DosPc& pc, const std::string& command) {
    LongRun run;
    if (!pc.run({command, "C:\\BIN\\SNAP.EXE"})) return run;
    const Snapshot snap = pc.snapshot();
    run.back_in_dos = snap.taken;
    run.screen = snap.screen.text();
    run.error_reported = run.screen.find("Error") != std::string::npos;
    run.archiver_runs = pc.archiver_runs().size();
    return run;
}

#ifdef ZUM_DOSBOX
// LOADFIX takes the given number of KiB below the program, so that it gets what is
// left of the 640 KiB.
LongRun run_with_memory_taken(int kib_taken, int archives) {
    TempFolder c;
    lay_out(c, archives);
    DosBox dos(c);
    return run_zum(dos, "loadfix -" + std::to_string(kib_taken) + " C:\\BIN\\ZUM.COM");
}

// With the least memory in which it still stamps three archives (one string area and
// room for the archiver), two thousand archives end with the credits.
TEST(DosBoxLongRun, TwoThousandArchivesInTheLeastMemoryEndWithTheCredits) {
    // Between taking 500 KiB (room enough) and 600 KiB (too little to start), halved.
    int enough = 500;
    int too_much = 600;
    ASSERT_EQ(run_with_memory_taken(enough, 3).archiver_runs, 3u);
    while (too_much - enough > 1) {
        const int middle = (enough + too_much) / 2;
        if (run_with_memory_taken(middle, 3).archiver_runs == 3) {
            enough = middle;
        } else {
            too_much = middle;
        }
    }
    const int least = enough;
    std::cout << "the least memory: 640 KiB less " << least << " KiB\n";

    const LongRun run = run_with_memory_taken(least, 2000);
    EXPECT_TRUE(run.back_in_dos);
    EXPECT_FALSE(run.error_reported) << run.screen;
    EXPECT_EQ(run.archiver_runs, 2000u) << run.screen;
}
#endif

#ifdef ZUM_BOCHS
// FreeDOS loads its interpreter from the disk for every archive; two hundred are past
// the place where the string space first reaches beyond 64 KiB. Under Bochs, whose
// processor also stops at any access past a segment's limit, and which runs an
// archive in about a quarter of the time QEMU takes.
TEST(BochsLongRun, TwoHundredArchivesEndWithTheCredits) {
    TempFolder c;
    lay_out(c, 200);
    Bochs dos(c, BochsSettings{nullptr, BochsSetup::pentium, false, 240});
    const LongRun run = run_zum(dos, "C:\\BIN\\ZUM.COM");
    EXPECT_TRUE(run.back_in_dos) << dos.diagnostics();
    EXPECT_FALSE(run.error_reported) << run.screen;
    EXPECT_EQ(run.archiver_runs, 200u) << run.screen;
}
#endif

}  // namespace
}  // namespace zum::test
