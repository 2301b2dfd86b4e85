// The batch run: the program's own logic, one straight sequence of calls.
#pragma once

#include <cstdint>

#include "driver/call_sites.h"
#include "runtime/runtime.h"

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

void batch_run(Runtime& rt, BatchVariables& vars);

// The program's entry (runtime/program.h tells the whole run): data is the
// program's own data area of sizeof(Program) bytes, aligned to a paragraph.
void program_main(Machine& pc, void* data, ProgramImage image);

// The command of one archive: "PKZIP.EXE -z -q " name " < " comment path.
StrValue archiver_command(Runtime& rt, const BatchVariables& vars);

}  // namespace zum
