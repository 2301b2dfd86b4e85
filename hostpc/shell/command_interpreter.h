// The built-in command interpreter Z:\COMMAND.COM: runs "/C text" as DOS's
// interpreter does, with host programs for commands.
//
// - Redirections "<", ">" and ">>" take the word behind them as a DOS path of the
//   emulated drives; a redirection that cannot be made stops the command with DOS's
//   message ("File not found", "Too many open files", ...) and nothing runs. No
//   pipe and no second command: "|", "&" and every other byte are ordinary bytes
//   of a word, so nothing but the one command found can ever run. The line ends at
//   a zero byte, as a DOS path does. NUL and CON (also as "NUL:", "CON:") are
//   devices in every folder, and "KYBD:", the program's own keyboard, is read as
//   the console's input.
// - The command is searched in the host folder of the current directory, then in
//   the folders of the host's PATH as it was when the PC was made, then in the
//   folder of the host program. (The DOS environment's PATH is not used: on this PC
//   the environment is the host's, and its PATH holds host folders, not DOS paths.)
//   A name with a drive or a backslash is a DOS path of the emulated drives instead.
// - Names are matched without regard to letter case, an exact match first. A name
//   with an extension is matched as it stands; one without tries ".COM", ".EXE" and
//   then the bare name, since host programs have no extension. Only a program that
//   nobody else could have put there counts (program_trust.h): a folder that others
//   may write is passed over, and so is a link, a file of another owner or one that
//   others may write.
// - The words of the line are split at blanks and tabs. A word that does not begin
//   with "-" or "/" and names an existing file of the emulated drives (an 8.3 alias
//   such as SUMMER~1.ZIP) is handed over as its host path, with every link on the
//   way resolved (the drives follow a link only inside its drive, so that path lies
//   inside it). The program's environment gets ZUM_ARCHIVER_INSIDE, the host
//   folder of the current drive: the archiver stand-in opens the archive only
//   inside it, so that a file swapped for a link that leads out after DOS looked at
//   it is refused rather than followed.
// - The program starts in the host folder of the current directory, by vfork and
//   execve (never through a shell), and is waited for. The child does what it
//   needs and no more: its three streams, its folder, the signals this process
//   handles back at their default and SIGPIPE too (other ignored ones stay ignored,
//   as across execve). A stream that cannot be handed over (no descriptor left)
//   stops the start.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostpc/kernel/drives.h"
#include "hostpc/kernel/folder_cache.h"

namespace zum::hostpc {

// The signals this process has a handler for: a child resets them before it can
// receive one. Read once (a call per signal) and kept by the caller that starts
// many children, since the host program sets its handlers at start.
struct ChildSignals {
    std::vector<int> handled;
};
ChildSignals interpreter_child_signals();

// The last program search along the folders: the name, where it was found, and the
// folders looked at until then, kept while each of them is known unchanged (see
// FolderCache::unchanged), so that a run of many children does not look through
// PATH again for each.
struct ProgramSearchMemo {
    std::string name;
    std::filesystem::path current_folder;
    std::filesystem::path found;
    std::vector<FolderCache::Mark> folders;
};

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
    // The host folder of the current drive: the programs started are told to write
    // only inside it (ZUM_ARCHIVER_INSIDE). Empty: nothing is said.
    std::filesystem::path drive_folder;
    // Searched after the current folder, in order.
    std::vector<std::filesystem::path> search_folders;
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
};

// One command line, split: the words and the redirections.
struct CommandLine {
    std::vector<std::string> words;
    std::optional<std::string> input;
    std::optional<std::string> output;
    bool append = false;
};

CommandLine interpreter_parse(const std::string& line);

// The host program that a command name stands for, or nothing.
std::optional<std::filesystem::path> interpreter_find_program(const InterpreterSetting& setting,
                                                              const std::string& name);

// Runs the text of a command tail ("/C text"); an empty tail, or one without "/C",
// runs nothing. Gives the exit code of the program run, 0 when none ran.
int interpreter_run(const InterpreterSetting& setting, const std::string& tail_text);

// Starts a host program with its arguments (argv[0] is the program's path) in a
// folder, with the three standard streams (-1: none) and the environment, and waits
// for it. Gives its exit code, or a negative errno when it could not be started
// (-EMFILE when a stream could not be handed over). Without the signals read
// before, they are read for this child.
int interpreter_spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const int (&streams)[3],
                      const std::vector<const char*>& environment, const ChildSignals* signals = nullptr);

}  // namespace zum::hostpc
