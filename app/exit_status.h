// What a run of the host program came to, told to scripts and schedulers by its
// exit status, and to people by the summary below the last screen and a line on
// standard error.
#pragma once

#include <string>

#include "app/run_record.h"

namespace zum::app {

// The host program's exit statuses, for scripts and schedulers. ZUM.COM on DOS
// always returns 0, as DOS callers expect.
enum ExitStatus : int {
    kExitDone = 0,            // every ZIP archive carries the comment now (or there was none)
    kExitError = 1,           // an error report, zum refused to start, or a ZIP archive was refused
    kExitUsage = 2,           // an argument zum does not take or cannot use; nothing was done
    kExitArchiverFailed = 3,  // the run went to its end, but an archiver run failed
    kExitOnlyNotZip = 4,      // every ZIP archive carries the comment; only files that are no ZIP archive were refused
    kExitLogLost = 5,         // as 0 or 4, but the log could not be written
};

// Each status in the few words that --help, the README and the manual page give it
// (a test holds the three to these).
struct StatusWords {
    int status;
    const char* words;
};
inline constexpr StatusWords kStatusWords[] = {
    {kExitDone, "every ZIP archive carries the comment now (or there is none)"},
    {kExitError, "an error report or a refusal; --check: a ZIP archive lacks the comment"},
    {kExitUsage, "usage: an argument zum does not take or cannot use; nothing was done"},
    {kExitArchiverFailed, "an archiver run failed (could not write, no space, killed, not started)"},
    {kExitOnlyNotZip, "as 0, but files that are not ZIP archives were refused"},
    {kExitLogLost, "as 0 or 4, but the log could not be written (full disk, size limit)"},
};

// Where the summary goes: below the screens drawn on a terminal, or at the end
// of the log; it tells where to find the archives it leaves out accordingly.
enum class SummaryPlace { terminal, log };

struct RunVerdict {
    int status = kExitDone;
    // For standard error, each line with its line end; empty: nothing to say.
    std::string message;
    // For the display, below the last screen: the explanation of an error report
    // or refusal, the count by outcome, and the archives refused or failed with
    // their reasons (the first kTroublesShown), each line with its line end.
    std::string summary;
    // The count by outcome alone, without its line end.
    std::string count_line;
    // For standard error, said last: the log could not be written; empty: it was.
    std::string log_message;
    // Why the PC refused what it did, a line each: for standard error even where
    // it shows the screen, which does not say it.
    std::string refusals;
};

inline constexpr std::size_t kTroublesShown = 10;

// The verdict on a run that has ended, from its record alone.
RunVerdict run_verdict(const RunRecord& record, SummaryPlace place = SummaryPlace::log);

}  // namespace zum::app
