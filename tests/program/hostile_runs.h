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
    bool log_to_head = false;                        // zum | head -c 10
    std::string background;                          // a command that runs beside zum until it ends
    std::filesystem::path folder;                    // where zum starts; empty: start/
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

}  // namespace zum::test::hostile
