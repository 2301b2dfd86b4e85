// The batch run: the program's own logic, one straight sequence of calls.
#pragma once

#include <cstdint>

#include "../runtime/runtime.h"

namespace zum {

// The batch run's variables; all zero bytes is their state at program start.
struct BatchVariables {
    StrVar start_dir;
    StrVar archive_dir;
    StrVar comment_path;
    StrVar archive_drive;
    StrVar archive_name;
    StrVar command_line;
    std::int16_t archive_number;
    std::int16_t run_count;
};

// The program's own data: the run-time state and the driver's variables.
struct Program {
    Runtime rt;
    BatchVariables vars;
};

// File numbers of the driver.
inline constexpr FileNumber kConfigFile = 1;
inline constexpr FileNumber kCommentFile = 2;

// The positions of the driver's calls that can fail: an error raised inside one is
// reported with its position.
enum Site : std::uint16_t {
    kSiteStartDir = 0x0012,
    kSiteConfigLiteral = 0x0024,
    kSiteConfigOpen = 0x002E,
    kSiteConfigDir = 0x0038,
    kSiteConfigComment = 0x0042,
    kSiteConfigClose = 0x004C,
    kSiteArchiveDrive = 0x0056,
    kSiteChangeDrive = 0x0060,
    kSiteChangeDir = 0x006A,
    kSiteSearchFirst = 0x0074,
    kSiteLoopTest = 0x007E,
    kSiteOpenComment = 0x0088,
    kSiteProgress = 0x0092,
    kSiteBuildCommand = 0x009C,
    kSiteRunCommand = 0x00A6,
    kSitePendingError = 0x00B0,
    kSiteRunCount = 0x00BA,
    kSiteCloseComment = 0x00C4,
    kSiteSearchNext = 0x00CE,
    kSiteArchiveNumber = 0x00D8,
    kSiteCredits = 0x00E2,
    kSiteReturnDrive = 0x00EC,
    kSiteReturnDir = 0x00F6,
};

void batch_run(Runtime& rt, BatchVariables& vars);

// The program's entry (runtime/program.h tells the whole run): data is the
// program's own data area of sizeof(Program) bytes, aligned to a paragraph.
void program_main(Machine& pc, void* data, ProgramImage image);

// The command of one archive: "PKZIP.EXE -z -q " name " < " comment path.
StrValue archiver_command(Runtime& rt, const BatchVariables& vars);

}  // namespace zum
