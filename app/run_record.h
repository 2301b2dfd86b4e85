// What a run of the host program came to, as one plain record: every fact that the
// summary, the lines on standard error and the exit status are made from. A
// listener of the emulated PC's events fills it (run_recorder.h); nothing else
// looks at the PC to tell what the run did.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zum::app {

// What an archiver run came to for its archive (as the PC's events tell it).
enum class ArchiveOutcome : std::uint8_t { stamped, already, done, refused, failed };

// An archive whose run left it without the comment: refused or failed (for a
// check: one that would be stamped or refused, or could not be checked).
struct ArchiveTrouble {
    int run = 0;
    ArchiveOutcome outcome = ArchiveOutcome::failed;
    std::string name;    // its host name, made printable
    std::string reason;  // printable
};

// The last DOS call of the program that failed, and what it was given.
struct FailedCall {
    std::uint8_t function = 0;  // AH
    std::uint16_t error = 0;    // DOS's error code
    std::string dos_path;       // as the program gave it (code page 437); empty: none
    std::string host_path;      // where it led on the host, made printable; empty: nowhere
    std::string alias_hint;     // the 8.3 name of a host entry the path seems to mean, or empty
    std::string alias_for;      // that entry's host name
};

struct RunRecord {
    // The host folder of each drive letter (A to Z), empty where none is mounted,
    // for naming a host path by its drive; and whether the run was a check (zum
    // --check), also when no archiver ran.
    std::array<std::string, 26> drive_folders;
    bool check_only = false;

    // The child programs run (the archiver, once per archive), by what each came to.
    int runs = 0;
    int stamped = 0;
    int already = 0;
    int done = 0;  // ended with 0 and said nothing more
    int refused = 0;
    int not_zip = 0;  // of the refused: no ZIP archive at all
    int failed = 0;
    bool checking = false;  // zum --check: the archiver only looked
    // The troubled archives in the order of their runs, the first kTroublesKept.
    std::vector<ArchiveTrouble> troubles;
    static constexpr std::size_t kTroublesKept = 100;

    // The log could not be written (a full disk, a file-size limit): the errno of
    // the first write that failed, 0 for none. A reader that went away (zum | head)
    // and a terminal that went away lose nothing anybody reads, and are not this.
    int log_error = 0;

    enum class Ending { normal, error_report, refusal, stopped };
    // How the program ended, and its last words as it wrote them: the report line
    // ("Error 53 at pgm-ctr: 46"), the refusal ("Requires DOS 2/3.XX"), or why the
    // PC stopped it.
    Ending ending = Ending::normal;
    std::string ending_text;
    std::uint16_t error = 0;     // of an error report
    std::uint32_t location = 0;  // of an error report, 0 for none

    // What the program's DOS calls told, for explaining an error report.
    FailedCall failed_call;
    bool has_failed_call = false;
    bool failed_call_drive_gone = false;  // its drive's folder was not there (host_path names it)
    // The first bytes the program read from ZUM.CFG, and where that lay.
    std::string config_bytes;
    std::string config_host_path;
    bool config_read = false;
    // The drive letter the program last asked DOS to select, as its byte.
    int drive_asked = -1;
    int logical_drives = 0;
    // What the PC refused where DOS has only an error number, in words, in order.
    std::vector<std::string> refusals;
};

}  // namespace zum::app
