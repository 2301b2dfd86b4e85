// Running DOS programs under DOSBox for the tests: a temporary folder mounted as
// drive C, a batch file run from a generated configuration, headless and under a
// time limit, and readers for what the tests' DOS programs leave behind.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_pc.h"

namespace zum::test {

// Where the build put ZUM.COM, MCHECK.COM, PKZIP.EXE and SNAP.EXE.
std::filesystem::path dos_build_folder();

// The 80 x 25 text buffer: a character and an attribute per cell.
struct TextScreen {
    std::array<std::uint8_t, 4000> bytes{};
    std::uint8_t character(int row, int column) const { return bytes[((row - 1) * 80 + column - 1) * 2]; }
    std::uint8_t attribute(int row, int column) const { return bytes[((row - 1) * 80 + column - 1) * 2 + 1]; }
    std::string row_text(int row) const;  // the row's characters, blanks at its end cut
};

// One run of the recording archiver stand-in (PKZIP.EXE).
struct ArchiverRun {
    std::string tail;  // the count byte and the bytes up to the carriage return
    std::string directory;
    std::string standard_input;
    bool input_is_device = false;
    TextScreen screen;
    int cursor_row = 0, cursor_column = 0;  // 1-based
};

// What SNAP.EXE saw after the program.
struct Snapshot {
    bool taken = false;
    int cursor_row = 0, cursor_column = 0;  // 1-based
    std::uint8_t cursor_start = 0, cursor_end = 0, video_mode = 0;
    std::string directory;
    TextScreen screen;
};

class DosBox {
public:
    // Drive C is the folder given; the tests' DOS programs are copied to C:\BIN.
    explicit DosBox(const TempFolder& drive_c);
    // Runs the lines as C:\RUN.BAT (after "@echo off") and ends DOSBox; gives
    // DOSBox's exit status (124 when it ran out of time).
    int run(const std::vector<std::string>& batch_lines);
    std::vector<ArchiverRun> archiver_runs() const;
    Snapshot snapshot() const;

private:
    const TempFolder& drive_c_;
    TempFolder home_;  // DOSBox's own files, one folder per run
};

// Archives made by Python's zipfile, each with one member, below the folder.
void make_archives(const std::filesystem::path& folder, const std::vector<std::string>& names);

}  // namespace zum::test
