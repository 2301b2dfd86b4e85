// What a run of the host program came to, told to scripts and schedulers by its
// exit status, a line on standard error and the log's last line.
#pragma once

#include <string>

#include "app/run_record.h"

namespace zum::app {

// The host program's exit statuses, for scripts and schedulers. ZUM.COM on DOS
// always returns 0, as DOS callers expect.
enum ExitStatus : int {
    kExitDone = 0,           // every archive stamped (or none to stamp)
    kExitError = 1,          // the run ended with an error report, or zum refused to start
    kExitUsage = 2,          // an argument zum does not take; nothing was done
    kExitArchiverFailed = 3  // the run went to its end, but an archiver run failed
};

struct RunVerdict {
    int status = kExitDone;
    std::string message;     // for standard error, with its line end; empty: nothing to say
    std::string count_line;  // the log's last line: the archives, the stamped and the failed
    // Why the PC refused what it did, a line each: for standard error even where
    // it shows the screen, which does not say it.
    std::string refusals;
};

// The verdict on a run that has ended, from its record.
RunVerdict run_verdict(const RunRecord& record);

}  // namespace zum::app
