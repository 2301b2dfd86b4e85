// What the DOS machines of the tests have in common: a folder as drive C (and
// another as drive D), a batch file run on it, and readers for what the tests'
// small DOS programs leave behind in that folder. The machines are DOSBox
// (dosbox.h) and FreeDOS (freedos.h) under QEMU (qemu.h) and under Bochs (bochs.h).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_pc.h"

namespace zum::test {

// Where the build put ZUM.COM, MCHECK.COM and the test programs.
std::filesystem::path dos_build_folder();

// The 80 x 25 text buffer: a character and an attribute per cell.
struct TextScreen {
    std::array<std::uint8_t, 4000> bytes{};
    std::uint8_t character(int row, int column) const { return bytes[((row - 1) * 80 + column - 1) * 2]; }
    std::uint8_t attribute(int row, int column) const { return bytes[((row - 1) * 80 + column - 1) * 2 + 1]; }
    std::string row_text(int row) const;  // the row's characters, blanks at its end cut
    std::string text() const;             // every row, numbered, for a failure's message
};

// The text screen of the host's test PC, to set beside a DOS machine's.
TextScreen screen_of(TestPc& t);

// A screen and where its cursor stands (1-based).
struct ScreenAndCursor {
    TextScreen screen;
    int cursor_row = 0, cursor_column = 0;
};

// What the run time on the host leaves when it reports the error at the site
// right after its start, over the screen given with the cursor where it stands:
// the report where the program's own rule puts it (on the row after the cursor's;
// a start on the last row scrolls, and so does a report that would land there).
ScreenAndCursor report_over(const ScreenAndCursor& before, ErrorCode error, std::uint16_t site);

// One run of the recording archiver stand-in (PKZIP.EXE).
struct ArchiverRun {
    std::string tail;  // the count byte and the bytes up to the carriage return
    std::string directory;
    std::string standard_input;
    bool input_is_device = false;
    TextScreen screen;                      // the buffer of the video mode in use
    int cursor_row = 0, cursor_column = 0;  // 1-based
    std::uint8_t video_mode = 0;
};

// One INT 10h call that VIDLOG.EXE recorded.
struct VideoCall {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, es = 0;  // as given
    std::uint16_t caller_cs = 0;
    std::uint16_t tick = 0;  // the low word of the BIOS tick count
    std::uint16_t ax_out = 0, bx_out = 0, cx_out = 0, dx_out = 0;
    std::array<std::uint8_t, 17> palette{};  // for function 1002h, the table given
    std::uint8_t function() const { return static_cast<std::uint8_t>(ax >> 8); }
};

// What SNAP.EXE saw after the program.
struct Snapshot {
    bool taken = false;
    int cursor_row = 0, cursor_column = 0;  // 1-based
    std::uint8_t cursor_start = 0, cursor_end = 0, video_mode = 0;
    std::string directory;
    TextScreen screen;        // the buffer of the video mode: B000h in mode 7, B800h otherwise
    TextScreen other_buffer;  // the bytes at the other of the two segments
    // The palette registers and the overscan register read back (INT 10h 1009h);
    // false where the adapter does not answer that call.
    bool palette_read = false;
    std::array<std::uint8_t, 17> palette{};
    std::vector<VideoCall> video_calls;  // every call VIDLOG.EXE recorded, in order; none without it
    std::uint16_t cursor_shape() const { return static_cast<std::uint16_t>(cursor_start << 8 | cursor_end); }
};

// A DOS PC of the tests. Drive C is the folder given; the tests' DOS programs are
// copied to C:\BIN, and PATH names that folder.
class DosPc {
public:
    virtual ~DosPc() = default;
    // Runs the lines as C:\RUN.BAT (after "@echo off"), started in C:\, and ends the
    // machine; true when the batch file ran to its end in time.
    virtual bool run(const std::vector<std::string>& batch_lines) = 0;
    // What the emulator said, and the screen where it was stopped, for a failure's
    // message.
    virtual std::string diagnostics() const = 0;
    std::vector<ArchiverRun> archiver_runs() const;
    // C:\SNAP.BIN, or a copy of it the batch file made under another name.
    Snapshot snapshot(const std::string& file = "SNAP.BIN") const;

protected:
    explicit DosPc(const TempFolder& drive_c);
    std::string batch_file(const std::vector<std::string>& prologue, const std::vector<std::string>& lines) const;
    const TempFolder& drive_c_;
};

// Archives made by Python's zipfile, each with one member, below the folder, in
// the order given.
void make_archives(const std::filesystem::path& folder, const std::vector<std::string>& names);

std::string file_bytes(const std::filesystem::path& path);
std::string shell_quoted(const std::filesystem::path& path);

}  // namespace zum::test
