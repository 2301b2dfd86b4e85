// The built-in command interpreter Z:\COMMAND.COM: runs "/C text" as DOS's
// interpreter does, with host programs for commands: one command and its
// redirections, the program found only where nobody else could have put it,
// started by vfork and execve and waited for. Its rules in full are in
// docs/emulated-pc.md, "The command interpreter".
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostpc/core/run_events.h"
#include "hostpc/kernel/drives.h"
#include "hostpc/kernel/folder_cache.h"

namespace zum::hostpc {

// The signals ignored in this process now (a call per signal): the host program
// asks before it sets its own, to give its children what it was started with.
std::vector<int> host_ignored_signals();

// What a child sets before execve, so that it starts with the dispositions the
// host program was started with: every signal this process handles, or has
// ignored or put back at its default since, goes back to how it was at start
// (ignored: nohup's SIGHUP stays ignored for the archiver; or at its default).
// Without a record of the start, the handled signals and SIGPIPE (which zum
// ignores) go back to their default and other ignored ones stay ignored. Read
// once (a call per signal) and kept by the caller that starts many children,
// since the host program sets its handlers at start.
// Read with them, so that a spawn need not ask again for each child: whether
// SIGCHLD was such that the host reaps children unseen, and whether this process
// handled any signal (without a handler, none of ours can run in the child before
// execve, and the spawn leaves the mask alone). Signals made by hand (read false)
// leave both to be asked for each child. Should SIGCHLD be ignored after they were
// read, the child's end cannot be learnt and the spawn fails (ECHILD): a child is
// never taken as done unseen.
struct ChildSignals {
    std::vector<int> to_default;
    std::vector<int> to_ignore;
    bool read = false;
    bool children_unseen = false;
    bool handlers = false;
};
ChildSignals interpreter_child_signals(const std::vector<int>* ignored_at_start = nullptr);

// The last program search along the folders: the name, where it was found, and the
// folders looked at until then, kept while each of them is known unchanged (see
// FolderCache::unchanged), so that a run of many children does not look through
// PATH again for each.
struct ProgramSearchMemo {
    std::string name;
    std::filesystem::path current_folder;
    std::filesystem::path found;
    std::vector<FolderCache::Mark> folders;
    bool check_above = true;  // the folders above the one it was found in are looked at again
};

// What a program told on its report channel, and how it ended beyond its exit
// code. The channel: a pipe whose write end the program gets as an inherited
// descriptor N, named in its environment as ZUM_ARCHIVER_REPORT=N (any such entry
// of the host's is replaced). After the program has ended, what came is read
// without waiting: exactly one line "stamped", "already", "refused: REASON" or
// "failed: REASON", printable ASCII, at most kReportLineLimit bytes with its line
// end. Anything else (nothing, more lines, other bytes, a longer line) is no
// report. Both ends never block: a program (or one it started and left running)
// that writes more than the pipe holds is refused the rest, and one that keeps the
// write end open does not keep zum waiting.
struct ChildReport {
    Reported reported = Reported::nothing;
    std::string reason;  // of a refusal or failure
    int signal = 0;      // the signal that ended the program; 0: it exited
};
inline constexpr std::size_t kReportLineLimit = 200;
inline constexpr const char* kReportVariable = "ZUM_ARCHIVER_REPORT";
// What the bytes that came on the channel say.
ChildReport interpreter_read_report(std::string_view bytes);

// What the interpreter sees of the emulated PC and the host.
struct InterpreterSetting {
    // The host path of a DOS path of the emulated drives (see DosFiles::host_path).
    std::function<std::optional<std::filesystem::path>(const std::string& dos_path, Existence existence)> host_path;
    // Why the last host_path gave nothing: 0 when the path leads nowhere, else the
    // errno of a folder on the way that could not be read (EMFILE, EACCES). None:
    // always 0.
    std::function<int()> host_path_error;
    // The host paths of an existing file (see DosFiles::host_file). None:
    // host_path, resolved by the host.
    std::function<std::optional<HostFile>(const std::string& dos_path)> host_file;
    // When given, interpreter_run fills it: each word of the command after the
    // program's name that names a file of the drives, with that file.
    std::vector<std::pair<std::string, HostFile>>* named_files = nullptr;
    std::filesystem::path current_folder;
    // The folder the programs started are told to open their files only inside
    // (ZUM_ARCHIVER_INSIDE): the current folder's real path, as the real paths of
    // its files begin. Empty: nothing is said.
    std::filesystem::path inside_folder;
    // Searched after the current folder, in order; a relative folder is passed over.
    std::vector<std::filesystem::path> search_folders;
    // The host program's own folder, when it is among them: the folders above it
    // are not looked at, since whoever could swap them could have swapped the
    // program itself (an install below a folder that a group may write, as
    // /usr/local can be, still finds the archiver beside the program).
    std::filesystem::path program_folder;
    // A new descriptor that reads the console's input, for a redirection from CON
    // or KYBD: (see ConsoleInput: a stream is read once, and every redirection reads
    // it from its start), or a negative errno. None: standard input, copied.
    std::function<int()> console_reader;
    // The console the interpreter and its programs start with; -1: none.
    int stdin_fd = 0;
    int stdout_fd = 1;
    int stderr_fd = 2;
    // The programs' environment, "NAME=value" each.
    std::vector<std::string> environment;
    // The folders searched are read through this cache (on the PC, the drives' own,
    // so that DOS's changes to a folder reach it at once); none: every search
    // reads them.
    FolderCache* folders = nullptr;
    // Where the last program search is kept, with the folder cache; none: each
    // search looks through the folders.
    ProgramSearchMemo* search_memo = nullptr;
    // The effective user id the programs run as, for the trust rule: asked of the
    // host once for each command, not once for each folder of the search.
    std::uint32_t user = ::geteuid();
    // The signals its children reset (see interpreter_child_signals); none: read
    // for each child.
    const ChildSignals* child_signals = nullptr;
    // When set, receives DOS's message when the command did not run at all (a
    // missing program, a redirection that could not be made); left alone otherwise.
    std::string* not_run = nullptr;
    // When set, the program gets a report channel, and this what came on it.
    ChildReport* report = nullptr;
    // When set (zum --check), only this program may run, the archiver stand-in
    // beside zum, and only to look: it is started with "--check" before its other
    // arguments. Any other program found is not started: look_only_refused gets
    // its host path, and the command does not run.
    std::filesystem::path look_only_program;
    std::filesystem::path* look_only_refused = nullptr;
};

// One command line, split: the words and the redirections.
struct CommandLine {
    std::vector<std::string> words;
    std::optional<std::string> input;
    std::optional<std::string> output;
    bool append = false;
};

CommandLine interpreter_parse(const std::string& line);

// The host program that a command name stands for, as the one absolute path
// without links that is checked and started, or nothing.
std::optional<std::filesystem::path> interpreter_find_program(const InterpreterSetting& setting,
                                                              const std::string& name);

// Runs the text of a command tail ("/C text"); an empty tail, or one without "/C",
// runs nothing. Gives the exit code of the program run, 0 when none ran.
int interpreter_run(const InterpreterSetting& setting, const std::string& tail_text);

// Starts a host program with its arguments (argv[0] is the program's path) in a
// folder, with the three standard streams (-1: none) and the environment, and waits
// for it. Gives its exit code, or a negative errno when it could not be started
// (-EMFILE when a stream could not be handed over, -EAGAIN when the host has no
// process left for it) or its end could not be learnt. Without the signals read
// before, they are read for this child. SIGCHLD ignored (a caller's choice that
// this process inherited) would let the host reap the child unseen: it is at its
// default while the child runs, and the child gets it as it was. With a report,
// the program gets a report channel (see ChildReport), and the report what came on
// it.
int interpreter_spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const int (&streams)[3],
                      const std::vector<const char*>& environment, const ChildSignals* signals = nullptr,
                      ChildReport* report = nullptr);

}  // namespace zum::hostpc
