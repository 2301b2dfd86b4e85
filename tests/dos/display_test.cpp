// ZUM.COM on the display adapters DOSBox can be: a CGA, a Hercules card, an EGA and
// a VGA. On each, the display set-up decides by its rules, and the screens come out
// right in that adapter's text buffer.
//
// What is seen from outside, and how:
// - which adapter the program asked about, the cursor shapes it set and the
//   palette it loaded: VIDLOG.EXE, resident before zum, records every INT 10h call
//   with its registers in and out (zum's own calls are those from its segment);
// - snow avoidance: a cell store that waits for the CGA's horizontal retrace costs
//   a scan line (63.6 us), so a progress screen (2,000 cells cleared and its text)
//   takes more than two timer ticks of the machine's own clock; without the wait
//   it takes a fraction of one. The recorder stamps each call with the BIOS tick
//   count, and the processor runs a fixed number of cycles a millisecond so that
//   the program's own work takes the same machine time on any host;
// - the text buffer: SNAP.EXE and PKZIP.EXE save the buffer of the video mode
//   (B000h in mode 7, B800h otherwise), and SNAP.EXE the other segment as well;
// - the palette registers: read back after the run where the adapter answers
//   (a VGA), after VIDSET.EXE had loaded a palette no adapter starts with.
// The Hercules probe (the card's vertical sync bit) and the "COMPAQ" ROM check
// change nothing visible: their answers are not observed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>

#include "driver/screens.h"
#include "tests/dos/dosbox.h"
#include "tests/dos/screen_expect.h"

namespace zum::test {
namespace {

using Palette = std::array<std::uint8_t, 17>;

constexpr Palette kColourPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
// What VIDSET.EXE loads with "P".
constexpr Palette kScrambledPalette = {0x3F, 0x3E, 0x3D, 0x3C, 0x3B, 0x3A, 0x39, 0x38, 0x37,
                                       0x36, 0x35, 0x34, 0x33, 0x32, 0x31, 0x30, 0x3F};

struct AdapterCase {
    const char* name;
    const char* machine;        // DOSBox's machine
    const char* environment;    // a setting for zum ("NAME=value"), or ""
    const char* shape_before;   // the cursor shape VIDSET.EXE sets before zum, or ""
    std::uint8_t mode;          // the BIOS's text mode
    bool asks_ega, asks_vga;    // whether the EGA and the display combination calls are made
    bool loads_palette;         // the colour palette at start and at the end
    bool snow_avoidance;        // each cell store waits for a retrace
    std::uint16_t start_shape;  // the shape the program takes as the start shape
};

void PrintTo(const AdapterCase& test, std::ostream* os) { *os << test.name; }

const AdapterCase kAdapters[] = {
    // A CGA answers neither call: snow avoidance.
    {"Cga", "cga", "", "", 3, true, true, false, true, 0x0607},
    // The user's word instead of the adapter's: nothing is asked.
    {"CgaToldNoSnow", "cga", "CGASNOWCHK=N", "", 3, false, false, false, false, 0x0607},
    // Mode 7, the buffer at B000h, no snow; the BIOS's 0607h is no mode 7 shape.
    {"Hercules", "hercules", "", "", 7, true, true, false, false, 0x0B0C},
    // An EGA answers the EGA call only: its palette, no snow.
    {"Ega", "ega", "", "", 3, true, true, true, false, 0x0607},
    // An EGA counted as a VGA without the display combination call.
    {"EgaToldVga", "ega", "VGA=Y", "", 3, true, false, true, false, 0x0607},
    // A VGA answers both; the shape 0067h draws badly and is taken as 0607h.
    {"Vga", "vgaonly", "", "S0067", 3, true, true, true, false, 0x0607},
    // Snow avoidance by the user's word on a VGA: no adapter is identified, so no
    // palette either.
    {"VgaToldSnow", "vgaonly", "CGASNOWCHK=Y", "", 3, false, false, false, true, 0x0607},
};

// The screens as the host draws them: the cells' bytes are the same on every
// adapter.
TextScreen drawn_on_host(const std::vector<std::string>& progress, bool credits) {
    TestPc t;
    t.run([&](Runtime& rt) {
        for (std::size_t i = 0; i < progress.size(); ++i) {
            show_progress(rt, value_of(rt, progress[i]), static_cast<std::int16_t>(i + 1));
        }
        if (credits) show_credits(rt);
    });
    return screen_of(t);
}

// The calls zum made: those from the segment of the first call recorded, which is
// zum's (nothing else runs between the recorder and zum).
std::vector<VideoCall> calls_of_zum(const Snapshot& snap) {
    std::vector<VideoCall> calls;
    for (const VideoCall& call : snap.video_calls) {
        if (call.caller_cs == snap.video_calls.front().caller_cs) calls.push_back(call);
    }
    return calls;
}

bool called(const std::vector<VideoCall>& calls, std::uint16_t ax) {
    return std::any_of(calls.begin(), calls.end(), [&](const VideoCall& c) { return c.ax == ax; });
}

class Adapter : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(Adapter, DecidesByItsRulesAndDrawsInItsBuffer) {
    const AdapterCase& test = GetParam();
    const std::vector<std::string> archives = {"ALPHA.ZIP", "BETA.ZIP",    "GAMMA.ZIP",
                                               "DELTA.ZIP", "EPSILON.ZIP", "ZETA.ZIP"};
    TempFolder c;
    c.write("WORK/ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    c.write("COMMENT.TXT", "A comment\r\n");
    make_archives(c.path() / "ZIPS", archives);
    DosBox dosbox(c, DosBoxSettings{nullptr, test.machine, "fixed 100000"});
    std::vector<std::string> lines = {std::string("C:\\BIN\\VIDSET.EXE P ") + test.shape_before, "C:\\BIN\\SNAP.EXE",
                                      "ren C:\\SNAP.BIN BEFORE.BIN", "C:\\BIN\\VIDLOG.EXE"};
    if (test.environment[0] != 0) lines.push_back(std::string("set ") + test.environment);
    lines.insert(lines.end(), {"cd \\WORK", "C:\\BIN\\ZUM.COM", "C:\\BIN\\SNAP.EXE"});
    ASSERT_TRUE(dosbox.run(lines)) << dosbox.diagnostics();
    const Snapshot before = dosbox.snapshot("BEFORE.BIN");
    const Snapshot after = dosbox.snapshot();
    ASSERT_TRUE(before.taken && after.taken) << dosbox.diagnostics();
    ASSERT_FALSE(after.video_calls.empty()) << "the recorder saw no call";
    const std::vector<VideoCall> calls = calls_of_zum(after);

    // The screens in the buffer of the mode, and not in the other one.
    EXPECT_EQ(after.video_mode, test.mode);
    SCOPED_TRACE("the screen at the end:\n" + after.screen.text());
    expect_screens_equal(after.screen, drawn_on_host({"LAST.ZIP"}, true));
    EXPECT_NE(after.other_buffer.row_text(1), after.screen.row_text(1));
    EXPECT_EQ(after.cursor_row, 18);
    EXPECT_EQ(after.cursor_column, 1);
    const auto runs = dosbox.archiver_runs();
    ASSERT_EQ(runs.size(), archives.size());
    std::vector<std::string> names;
    for (const ArchiverRun& run : runs) {
        names.push_back(run.tail.substr(8, run.tail.size() - 9));  // after the count byte and " -z -q "
        SCOPED_TRACE("progress screen of " + names.back());
        EXPECT_EQ(run.video_mode, test.mode);
        expect_screens_equal(run.screen, drawn_on_host(names, false));
    }

    // What it asked the adapter.
    EXPECT_EQ(called(calls, 0x1200), test.asks_ega);
    EXPECT_EQ(called(calls, 0x1A00), test.asks_vga);

    // The palette: loaded at start and at the end, or never.
    int loads = 0;
    for (const VideoCall& call : calls) {
        if (call.ax != 0x1002) continue;
        ++loads;
        EXPECT_EQ(call.palette, kColourPalette);
    }
    EXPECT_EQ(loads, test.loads_palette ? 2 : 0);
    if (before.palette_read) {
        // The adapter keeps what was loaded last, and says so.
        EXPECT_EQ(before.palette, kScrambledPalette);
        EXPECT_EQ(after.palette, test.loads_palette ? kColourPalette : kScrambledPalette);
    }

    // The cursor: hidden in the start shape while the program runs, shown for each
    // child, and in the start shape at the end.
    std::vector<std::uint16_t> shapes;
    for (const VideoCall& call : calls) {
        if (call.function() == 0x01) shapes.push_back(call.cx);
    }
    const auto hidden = static_cast<std::uint16_t>(test.start_shape | 0x2000);
    std::vector<std::uint16_t> expected = {hidden};
    for (std::size_t i = 0; i < archives.size(); ++i) expected.insert(expected.end(), {test.start_shape, hidden});
    expected.push_back(test.start_shape);
    EXPECT_EQ(shapes, expected);
    EXPECT_EQ(after.cursor_shape(), test.start_shape);

    // The machine time from taking the display back after a child to handing it to
    // the next one (or to the end): a progress screen, or the credits. Waiting for
    // a retrace before each cell, a screen costs more than 2,000 scan lines: 1.2
    // timer ticks on a VGA, 2.3 on a CGA. Without the wait, a small part of one.
    // (The first hiding, at the start, waits for a timer tick first.)
    int spans = 0;
    int ticks = 0;
    bool started = false;
    for (auto call = calls.begin(); call != calls.end(); ++call) {
        if (call->function() != 0x01 || call->cx != hidden) continue;
        if (!started) {
            started = true;
            continue;
        }
        const auto next =
            std::find_if(call, calls.end(), [](const VideoCall& later) { return later.function() == 0x02; });
        ASSERT_NE(next, calls.end());
        ticks += static_cast<std::uint16_t>(next->tick - call->tick);
        ++spans;
    }
    EXPECT_EQ(spans, static_cast<int>(archives.size()));
    if (test.snow_avoidance) {
        EXPECT_GE(ticks, spans) << "screens drawn without waiting for the retrace";
    } else {
        EXPECT_LE(ticks, spans / 3) << "screens drawn waiting for the retrace";
    }
    std::cout << test.name << ": " << spans << " screens in " << ticks << " ticks\n";
}

INSTANTIATE_TEST_SUITE_P(DosBox, Adapter, ::testing::ValuesIn(kAdapters),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zum::test
