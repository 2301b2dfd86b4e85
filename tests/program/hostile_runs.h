// The hostile runs: the sandbox a run of the built zum is tried in, how zum is
// started there and what it gives, and the one table of cases, run by
// HostileRun.GivesWhatTheTableSays (hostile_runs.cpp). The cases that need root
// (they switch to an ordinary user or change owners) are instantiated by a
// program of their own, which has the label root.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

// A namespace of its own: the programs that run these link other files with helpers
// of the same names.
namespace zum::test::hostile {

inline constexpr const char* kNewComment = "Stamped by zum\r\n";
inline constexpr const char* kOldComment = "old comment\r\n";
inline constexpr uid_t kNobody = 65534;

bool running_as_root();

// A ZIP archive with one member and a comment, made by Python's zipfile.
void make_archive(const std::filesystem::path& archive, const std::string& comment = kOldComment);

// A script that, if it ever runs, leaves the marker behind.
void plant_program(const std::filesystem::path& file, const std::filesystem::path& marker);

// Gives top and everything below it to uid.
void chown_tree(const std::filesystem::path& top, uid_t uid);

// Every entry below top, by its path: a file's bytes, a link's target, or the kind
// of what it is; a folder that cannot be listed as such.
std::map<std::string, std::string> tree_of(const std::filesystem::path& top);

// The run's folders: start/ is drive C and holds ZUM.CFG, COMMENT.TXT and the
// archive folder ZIPS/ with A.ZIP and B.ZIP (each with an old comment); outside/
// lies outside the drive with an archive of its own; tools/ is for programs of the
// user's own. A planted program leaves `marker`; the user's archiver notes each run
// in `ran`. start/ lies below `depth` folders of long names (to bring a host path
// near the host's limit).
struct Sandbox {
    TempFolder top{"zum-hostile"};
    std::filesystem::path start, zips, outside, tools, marker, ran;
    std::vector<std::filesystem::path> archives;  // the archives whose comments a case looks at

    explicit Sandbox(int depth = 0);
    void config(const std::string& bytes) const { std::ofstream(start / "ZUM.CFG", std::ios::binary) << bytes; }
    void add_archive(const std::filesystem::path& archive) {
        make_archive(archive);
        archives.push_back(archive);
    }
};

// How zum is started.
struct Start {
    bool as_nobody = false;  // switched to uid and gid 65534
    std::string path = "/usr/bin:/bin";
    std::map<std::string, std::string> environment;  // further variables
    std::string before;                              // shell commands before zum (ulimit)
    std::string launcher;                            // a command line that execs zum, its last word
    bool log_to_head = false;                        // zum | head -c 10
    std::filesystem::path log_file;                  // zum > this file (read back as the log)
    std::string log_reader;                          // zum | this command (its output is the log)
    std::string background;                          // a command that runs beside zum until it ends
    std::filesystem::path folder;                    // where zum starts; empty: start/
    std::filesystem::path program = ZUM_PATH;        // the zum that runs
};

struct Outcome {
    int exit_code = -1;  // zum's own, through the pipe too
    std::string log;     // standard output: the screens as text
    std::string errors;  // standard error
};

Outcome run_zum(const Sandbox& box, const Start& how);

// "Error N" of the run-time error line (the place in the program left off), "" for none.
std::string error_of(const std::string& log);

struct HostileCase {
    const char* what;
    std::function<void(Sandbox&, Start&)> setup{};
    // What the run gives.
    std::string error{};              // "Error N" in the log; "" for none
    std::set<std::string> stamped{};  // archives (file names) that get the new comment; the others keep the old
    std::string console{};            // a message the interpreter writes once per archive; "" for none
    int exit_code = 0;                // zum's exit status; an error report makes it 1; -1: check looks
    std::string errors{};             // a text standard error holds; "" for an empty standard error
    bool any_errors = false;          // standard error is not looked at (check does)
    bool any_report = false;          // the run may end with any error report or none (a race decides)
    bool archiver_runs = true;        // whether the user's archiver in tools/ (when set up) may run
    std::function<void(const Sandbox&, const Outcome&)> check{};  // anything more to look at
    bool needs_root = false;                                      // a case that switches users or changes owners
    // A case that leaves zum only a few descriptors: the sanitizers' run time in a
    // sanitized build needs descriptors of its own and fails first.
    bool counts_descriptors = false;
    int depth = 0;  // folders of long names above start/
};

void PrintTo(const HostileCase& c, std::ostream* os);

class HostileRun : public ::testing::TestWithParam<HostileCase> {};

// The cases of the table that need root, or those that do not.
std::vector<HostileCase> cases_where(bool needs_root);
std::string name_of(const ::testing::TestParamInfo<HostileCase>& info);

// How zum was started: signals ignored by its caller (a parent's choice that
// children inherit: nohup's SIGHUP, a scheduler's SIGPIPE or SIGCHLD) and limits
// set small. zum sets what it needs for itself and gives its archiver what it was
// started with. Each row runs over A.ZIP, B.ZIP and a file that is no archive
// (C.ZIP), with an archiver on PATH that notes the signals it finds ignored, and
// gives what each run comes to, in the log's words, and what the run says.
struct StartStateRow {
    const char* what;
    std::string launcher{};  // the command that execs zum (env --ignore-signal=..., prlimit ...)
    std::string before{};    // shell commands before zum (ulimit)
    bool as_nobody = false;  // limits on processes bind an ordinary user only
    // The row leaves zum no process: a sanitized zum's leak check at its end needs one.
    bool counts_processes = false;
    bool log_to_file = false;
    std::vector<std::string> endings = {"stamped", "stamped", "refused: not a ZIP archive"};
    std::set<std::string> stamped = {"A.ZIP", "B.ZIP"};
    std::set<int> ignored{};  // the signals the archiver finds ignored
    bool archiver_runs = true;
    int exit_code = 4;  // every ZIP archive carries the comment; only the file that is none was refused
    // Lines standard error holds.
    std::vector<std::string> errors = {"zum: 1 of 3 files refused as no ZIP archive, left unchanged"};
    std::string console{};  // DOS's message on the screen for each archive
};

void PrintTo(const StartStateRow& r, std::ostream* os);

class StartState : public ::testing::TestWithParam<StartStateRow> {};

// The rows that switch to an ordinary user (root's), or the others.
std::vector<StartStateRow> start_states_where(bool needs_root);
std::string start_state_name(const ::testing::TestParamInfo<StartStateRow>& info);

// A log that cannot be written is not silent: zum says so once on standard error
// and ends with exit status 5, and every archive is stamped all the same. A log
// whose reader is slow (a non-blocking pipe that fills) loses nothing: zum waits.
struct LogRow {
    const char* what;
    std::function<void(Sandbox&, Start&)> setup;
    int exit_code = 5;
    std::string errors{};       // a line standard error holds; "": standard error is empty
    int archives = 2;           // A.ZIP, B.ZIP and copies of A.ZIP
    bool log_complete = false;  // every screen, every run line and the count line are in the log
    bool needs_root = false;
};

void PrintTo(const LogRow& r, std::ostream* os);

class LogWrites : public ::testing::TestWithParam<LogRow> {};

std::vector<LogRow> log_rows_where(bool needs_root);
std::string log_row_name(const ::testing::TestParamInfo<LogRow>& info);

}  // namespace zum::test::hostile
