// The report channel: how the stand-in tells zum which outcome each run came to, on a
// road that another archiver simply does not take.
//
// The protocol:
//   - zum puts the environment entry ZUM_ARCHIVER_REPORT=N into the archiver's
//     environment, N in decimal (digits only: no sign, no blank, no leading zero),
//     where N is a descriptor it leaves open in the archiver: the write end of a pipe.
//   - When the entry is present and N is, both when the stand-in starts and when it
//     ends, an open descriptor that is a FIFO (fstat: S_ISFIFO) open for writing and
//     the same one, the stand-in writes exactly one line to it just before it exits,
//     in one write(2):
//         stamped            the comment is set, on the disk
//         already            the archive already carried exactly this comment;
//                            nothing was written
//         refused: REASON    the archive was left as it was, for what it is
//         failed: REASON     the archive was left as it was (or its journal makes it
//                            so on the next run), for what happened
//     ended by "\n", printable ASCII only, at most 200 bytes (kMaxReportLine); REASON
//     is one of the phrases of kReasons in report.cpp, listed below.
//   - Otherwise it writes nothing there: no entry, an entry that is not such a number,
//     a descriptor that is closed, a regular file, a terminal, a socket or anything
//     else. A write that fails (the reader gone, the pipe full) is ignored: SIGPIPE is
//     ignored for it, and the exit status stays what it is.
//   - Nothing else changes: the messages on standard error and the exit status are the
//     same with and without the channel. A run killed by a signal writes no line, and
//     neither does an archiver that knows nothing of the entry: zum then goes by the
//     exit status alone.
//
// The reasons:
//   refused: not a ZIP archive          no trace of an archive, or an empty file
//   refused: truncated archive          starts like one, its end record missing or cut
//   refused: no end record that checks out
//   refused: more than a ZIP archive    bytes other than padding after the comment
//   refused: crafted end records        they claim more directory than an archive needs read
//   refused: read-only                  no write bit, or not writable for this user or mount
//   refused: read-only folder           the folder takes no journal
//   refused: comment too long           more than 65,535 bytes
//   refused: comment would hold an end-record signature
//   refused: not a regular file         a folder, a FIFO, a device
//   refused: outside the drive          outside ZUM_ARCHIVER_INSIDE, or a link leads out
//   refused: journal in the way         something else has the rollback journal's name
//   failed: usage                       the command line is not -z [-q] ARCHIVE
//   failed: no such file
//   failed: could not open
//   failed: could not read
//   failed: could not read the comment  standard input could not be read
//   failed: could not write
//   failed: no space                    the disk (or the quota) is full
//   failed: file size limit             the file-size limit (ulimit -f) is too small
//   failed: locked by another writer    its lock was held for 1.5 seconds
//   failed: could not lock
//   failed: could not use the journal   a journal found could not be read or replayed
#pragma once

#include <cstddef>
#include <string>

#include "tools/pkzip/zip_end.h"

namespace zum::pkzip {

enum class Outcome { stamped, already, refused, failed };

enum class Reason {
    none,  // stamped or already
    not_zip,
    truncated,
    no_valid_record,
    more_than_archive,
    crafted,
    read_only,
    read_only_folder,
    comment_too_long,
    comment_signature,
    not_regular_file,
    outside_drive,
    journal_in_the_way,
    usage,
    no_such_file,
    could_not_open,
    could_not_read,
    could_not_read_comment,
    could_not_write,
    no_space,
    file_size_limit,
    locked,
    could_not_lock,
    journal_unusable,
};

// Why a step failed, in words and as the report's reason.
struct Refusal {
    Reason reason = Reason::none;
    std::string text;
};

inline constexpr std::size_t kMaxReportLine = 200;

// Whether the reason is a refusal or a failure.
Outcome outcome_of(Reason reason);

// The line for an outcome: "stamped\n", "already\n", "refused: REASON\n", "failed: REASON\n".
std::string report_line(Outcome outcome, Reason reason);

// The reason a file is refused for what the search for its end record found (not
// found, cut short, more than an archive, crafted); could_not_read for a read error.
Reason reason_of(Found found);

// The reason a write (or a sync, or a close) failed with err.
Reason write_failure(int err);
// The reason opening the archive for writing failed with err.
Reason open_failure(int err);
// The reason looking up the archive's path (stat, realpath) failed with err.
Reason path_failure(int err);

// The run's verdict: the one noted last is the one reported.
void note_outcome(Outcome outcome, Reason reason = Reason::none);
void note_reason(Reason reason);

// Looks at ZUM_ARCHIVER_REPORT once, as the stand-in starts: the descriptor it names
// is kept only if it is a FIFO open for writing.
void open_report_channel();

// Writes the verdict's line to the channel, if there is one and a verdict was noted;
// called once, just before the stand-in exits.
void send_report();

}  // namespace zum::pkzip
