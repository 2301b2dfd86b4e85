// The built-in command interpreter: the command tail split into words and
// redirections, the program searched in the folders, started and waited for.
#include "hostpc/shell/command_interpreter.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "hostpc/core/host_io.h"
#include "hostpc/shell/program_trust.h"
#include "machine/bytes.h"

namespace zum::hostpc {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_word(char c) { return is_blank(c) || c == '<' || c == '>'; }

bool same_letters(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    }
    return true;
}

// The word that starts at i (blanks before it skipped); i ends behind it.
std::string take_word(const std::string& line, std::size_t& i) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t from = i;
    while (i < line.size() && !ends_word(line[i])) ++i;
    return line.substr(from, i - from);
}

void write_console(const InterpreterSetting& setting, const char* message) {
    const int fd = setting.stdout_fd;
    if (fd < 0) return;
    std::string text = message;
    text += ::isatty(fd) == 1 ? "\r\n" : "\n";
    write_fully(fd, text.data(), text.size());
}

// DOS's message for a command that does not run, on the console and to the caller.
void refuse(const InterpreterSetting& setting, const char* message) {
    write_console(setting, message);
    if (setting.not_run != nullptr) *setting.not_run = message;
}

// The executable of a folder of the search whose name matches one of the candidates
// without regard to case; for each candidate an exact match first, then the others
// in their sorted order. A folder that someone else may write is passed over:
// whatever lies there could have been put there by anyone. `named` tells whether
// the folder holds any of the names at all.
std::optional<std::filesystem::path> find_in_folder(const InterpreterSetting& setting,
                                                    const std::filesystem::path& folder,
                                                    const std::vector<std::string>& candidates, bool& named) {
    named = false;
    FolderCache scratch;
    FolderCache& folders = setting.folders != nullptr ? *setting.folders : scratch;
    for (const auto& name : candidates) {
        const NameMatches found = folders.matches(folder, name);
        named = named || !found.names.empty() || !found.complete;
        if (!program_folder_trusted(found.folder, setting.user)) return std::nullopt;
        for (const auto& match : found.names) {
            if (program_file_trusted(folder / match, setting.user)) return folder / match;
        }
        // A folder that cannot be listed (to its end) may still let a known name through.
        if (!found.complete && program_file_trusted(folder / name, setting.user)) return folder / name;
    }
    return std::nullopt;
}

std::vector<std::string> candidate_names(const std::string& name) {
    if (name.find('.') != std::string::npos) return {name};
    return {name + ".COM", name + ".EXE", name};
}

constexpr int kNoDevice = -1000;

// Which way a redirection goes: the command's input from a file, or its output to a
// file made afresh or added to.
enum class Redirection : std::uint8_t { input, output, append };

bool is_output(Redirection way) { return way != Redirection::input; }

// A descriptor, or the negative errno of the call that gave none.
int fd_or_error(int fd) { return fd >= 0 ? fd : -errno; }

// NUL and CON are devices in every folder, with or without an extension, and with
// a colon behind the name as DOS takes them ("CON:"). "KYBD:" (its first five
// letters, as the program's run time reads them) is the program's own name for the
// keyboard, which it opens without DOS: read from, it is the console's input, so
// that the redirection reads the same keyboard the program accepted.
int open_device(const InterpreterSetting& setting, const std::string& dos_path, Redirection way) {
    const bool output = is_output(way);
    std::string name = dos_path;
    if (name.size() > 2 && name.back() == ':') name.pop_back();
    const std::size_t from = name.find_last_of("\\:") == std::string::npos ? 0 : name.find_last_of("\\:") + 1;
    const std::string base = name.substr(from, name.find('.', from) - from);
    const bool keyboard = !output && same_letters(dos_path.substr(0, 5), "KYBD:");
    if (same_letters(base, "NUL")) return fd_or_error(::open("/dev/null", (output ? O_WRONLY : O_RDONLY) | O_CLOEXEC));
    if (same_letters(base, "CON") || keyboard) {
        if (!output && setting.console_reader) return setting.console_reader();
        const int console = output ? setting.stdout_fd : setting.stdin_fd;
        return console < 0 ? -EBADF : fd_or_error(::fcntl(console, F_DUPFD_CLOEXEC, 3));
    }
    return kNoDevice;
}

// Opens a redirection's file: the input must exist; the output is made or emptied,
// or added to. Gives the descriptor or the negative errno of the failure.
int open_redirection(const InterpreterSetting& setting, const std::string& dos_path, Redirection way) {
    const int device = open_device(setting, dos_path, way);
    if (device != kNoDevice) return device;
    const bool output = is_output(way);
    const auto host = setting.host_path(dos_path, output ? Existence::optional : Existence::required);
    if (!host) {
        const int why = setting.host_path_error ? setting.host_path_error() : 0;
        return why != 0 ? -why : -ENOENT;
    }
    const int flags = output ? (O_WRONLY | O_CREAT | (way == Redirection::append ? O_APPEND : O_TRUNC)) : O_RDONLY;
    const int fd = ::open(host->c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return -errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -EISDIR;
    }
    return fd;
}

// DOS's message for a redirection that cannot be made: what stopped it, where DOS
// has a word for it, else what the interpreter could not do.
const char* redirection_message(int failure, Redirection way) {
    switch (-failure) {
        case EMFILE:
        case ENFILE: return "Too many open files";
        case EACCES:
        case EPERM:
        case ENODATA:  // the console's input, read as a stream, held nothing
        case EFBIG: return "Access denied";
        default: return is_output(way) ? "File creation error" : "File not found";
    }
}

bool too_many_open_files(int failure) { return failure == -EMFILE || failure == -ENFILE; }

// A word that names an existing file of the emulated drives becomes its real host
// path, and is noted among the named files.
std::string host_argument(const InterpreterSetting& setting, const std::string& word) {
    if (word.empty() || word[0] == '-' || word[0] == '/') return word;
    std::optional<HostFile> file;
    if (setting.host_file) {
        file = setting.host_file(word);
    } else if (const auto host = setting.host_path(word, Existence::required)) {
        std::error_code gone;
        const auto real = std::filesystem::canonical(*host, gone);
        file = HostFile{*host, gone ? *host : real};
    }
    if (!file) return word;
    if (setting.named_files != nullptr) setting.named_files->emplace_back(word, *file);
    return file->real.string();
}

// The programs' environment: the DOS environment's entries, and the folder the
// archiver must stay inside (`inside`, made here) in place of any such entry of the
// host's. The entries point into the setting's strings and into `inside`.
std::vector<const char*> program_environment(const InterpreterSetting& setting, std::string& inside) {
    static constexpr std::string_view kInside = "ZUM_ARCHIVER_INSIDE=";
    std::vector<const char*> environment;
    environment.reserve(setting.environment.size() + 1);
    for (const auto& entry : setting.environment) {
        if (entry.compare(0, kInside.size(), kInside) != 0) environment.push_back(entry.c_str());
    }
    if (!setting.inside_folder.empty()) {
        inside.assign(kInside);
        inside += setting.inside_folder.native();
        environment.push_back(inside.c_str());
    }
    return environment;
}

struct OpenFiles {
    int fds[2] = {-1, -1};
    ~OpenFiles() {
        for (int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
    }
};

}  // namespace

CommandLine interpreter_parse(const std::string& line) {
    CommandLine command;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (is_blank(c)) {
            ++i;
        } else if (c == '<') {
            ++i;
            command.input = take_word(line, i);
        } else if (c == '>') {
            ++i;
            command.append = i < line.size() && line[i] == '>';
            if (command.append) ++i;
            command.output = take_word(line, i);
        } else {
            command.words.push_back(take_word(line, i));
        }
    }
    return command;
}

std::optional<std::filesystem::path> interpreter_find_program(const InterpreterSetting& setting,
                                                              const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos) {
        for (const auto& candidate : candidate_names(name)) {
            const auto host = setting.host_path(candidate, Existence::required);
            if (host && program_folder_trusted(host->parent_path(), setting.user) &&
                program_file_trusted(*host, setting.user))
                return host;
        }
        return std::nullopt;
    }
    ProgramSearchMemo* memo = setting.folders != nullptr ? setting.search_memo : nullptr;
    if (memo != nullptr && memo->name == name && memo->current_folder == setting.current_folder &&
        std::all_of(memo->folders.begin(), memo->folders.end(),
                    [&](const FolderCache::Mark& mark) { return setting.folders->unchanged(mark); })) {
        // The folders' names and owners are as they were; the file itself is
        // looked at again.
        if (program_file_trusted(memo->found, setting.user)) return memo->found;
    }
    if (memo != nullptr) *memo = ProgramSearchMemo{};
    const std::vector<std::string> candidates = candidate_names(name);
    // The search is kept only when no folder before the one it ends in holds the
    // name at all: a file passed over for its owner or mode might not be later.
    std::vector<FolderCache::Mark> looked_at;
    bool keep = memo != nullptr;
    for (std::size_t f = 0; f <= setting.search_folders.size(); ++f) {
        const std::filesystem::path& folder = f == 0 ? setting.current_folder : setting.search_folders[f - 1];
        if (folder.empty()) continue;
        bool named = false;
        auto found = find_in_folder(setting, folder, candidates, named);
        if (keep) looked_at.push_back(setting.folders->mark(folder));
        if (!found) {
            keep = keep && !named;
            continue;
        }
        if (keep) *memo = ProgramSearchMemo{name, setting.current_folder, *found, std::move(looked_at)};
        return found;
    }
    return std::nullopt;
}

int interpreter_run(const InterpreterSetting& setting, const std::string& tail_text) {
    if (setting.named_files != nullptr) setting.named_files->clear();
    std::size_t i = 0;
    while (i < tail_text.size() && is_blank(tail_text[i])) ++i;
    if (i + 1 >= tail_text.size() || tail_text[i] != '/' || lower_ascii(tail_text[i + 1]) != 'c') return 0;
    // The line ends at a zero byte, as every DOS path in it does: a path that DOS
    // read up to its zero (the program's own check of a file) is the path the
    // redirection opens, and nothing behind the zero becomes a word or a redirection.
    const std::string line = tail_text.substr(i + 2, tail_text.find('\0', i + 2) - (i + 2));
    const CommandLine command = interpreter_parse(line);

    OpenFiles files;
    int streams[3] = {setting.stdin_fd, setting.stdout_fd, setting.stderr_fd};
    // A redirection that cannot be made stops the command: the program never runs
    // with another input or output in its place.
    if (command.input) {
        files.fds[0] = open_redirection(setting, *command.input, Redirection::input);
        if (files.fds[0] < 0) {
            refuse(setting, redirection_message(files.fds[0], Redirection::input));
            return 0;
        }
        streams[0] = files.fds[0];
    }
    if (command.output) {
        const Redirection way = command.append ? Redirection::append : Redirection::output;
        files.fds[1] = open_redirection(setting, *command.output, way);
        if (files.fds[1] < 0) {
            refuse(setting, redirection_message(files.fds[1], way));
            return 0;
        }
        streams[1] = files.fds[1];
    }
    if (command.words.empty()) return 0;

    const auto program = interpreter_find_program(setting, command.words[0]);
    if (!program) {
        refuse(setting, "Bad command or file name");
        return 0;
    }
    std::vector<std::string> arguments{program->string()};
    for (std::size_t w = 1; w < command.words.size(); ++w)
        arguments.push_back(host_argument(setting, command.words[w]));
    std::string inside;
    const int code = interpreter_spawn(*program, arguments, setting.current_folder, streams,
                                       program_environment(setting, inside), setting.child_signals);
    if (code < 0) {
        refuse(setting, too_many_open_files(code) ? "Too many open files" : "Bad command or file name");
        return 0;
    }
    return code;
}

ChildSignals interpreter_child_signals() {
    ChildSignals signals;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action {};
        if (::sigaction(sig, nullptr, &action) != 0) continue;  // one the C library keeps for itself
        const bool handled =
            (action.sa_flags & SA_SIGINFO) != 0 || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
        if (handled) signals.handled.push_back(sig);
    }
    return signals;
}

namespace {

// What the child does between vfork and execve. It runs in this process's memory
// and on its stack until execve, so it writes nothing but `error` and calls only
// what is safe there; every signal stays blocked until the ones this process
// handles are back at their default, so that no handler of ours runs in the child.
struct ChildStart {
    const char* program;
    char* const* argv;
    char* const* envp;
    const int* streams;  // above the standard three, each to be handed to its number
    const char* folder;  // nullptr: this process's folder
    const std::vector<int>* handled;
    const sigset_t* mask;  // the mask to run the program with
    volatile int error;    // why the program did not start; 0 while it may
};

[[noreturn]] void child_start(ChildStart& start) {
    for (int s = 0; s < 3; ++s) {
        if (start.streams[s] != s && ::dup2(start.streams[s], s) < 0) {
            start.error = errno;
            ::_exit(127);
        }
    }
    if (start.folder != nullptr && ::chdir(start.folder) != 0) {
        start.error = errno;
        ::_exit(127);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (const int sig : *start.handled) ::sigaction(sig, &fallback, nullptr);
    // zum ignores SIGPIPE (a log that went away must not end the run); its programs
    // start with the signal at its default, as any program expects.
    ::sigaction(SIGPIPE, &fallback, nullptr);
    ::sigprocmask(SIG_SETMASK, start.mask, nullptr);
    ::execve(start.program, start.argv, start.envp);
    start.error = errno;
    ::_exit(127);
}

// Starts the child: its process number, or -1 (errno says why). A function of its
// own, so that no variable of the caller lives across vfork.
[[gnu::noinline]] pid_t start_child(ChildStart& start) {
    const pid_t pid = ::vfork();
    if (pid == 0) child_start(start);
    return pid;
}

}  // namespace

int interpreter_spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const int (&streams)[3],
                      const std::vector<const char*>& environment, const ChildSignals* signals) {
    const ChildSignals own = signals == nullptr ? interpreter_child_signals() : ChildSignals{};
    // Each stream among the standard three is first copied above them (a missing
    // one is /dev/null), so that handing one of them to another number cannot
    // overwrite a stream still to be handed over; the copies close at execve. A
    // stream above them (a redirection's file, opened to close at execve) or
    // already at its own number is handed over as it is: no hand-over can
    // overwrite it. A stream that was given but cannot be copied (no descriptor
    // left) stops the start: the program never gets an empty stream in its place.
    int copies[3] = {-1, -1, -1};
    bool copied[3] = {false, false, false};
    int copy_failure = 0;
    for (int s = 0; s < 3; ++s) {
        copied[s] = streams[s] != s && streams[s] < 3;
        if (!copied[s]) {
            copies[s] = streams[s];
        } else if (streams[s] >= 0) {
            copies[s] = ::fcntl(streams[s], F_DUPFD_CLOEXEC, 3);
        } else {
            const int null = ::open("/dev/null", (s == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
            copies[s] = null < 0 ? -1 : ::fcntl(null, F_DUPFD_CLOEXEC, 3);
            if (null >= 0) ::close(null);
        }
        if (copies[s] < 0 && copy_failure == 0) copy_failure = errno;
    }

    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const char* e : environment) envp.push_back(const_cast<char*>(e));
    envp.push_back(nullptr);

    sigset_t all, mask;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &mask);
    ChildStart start{program.c_str(),
                     argv.data(),
                     envp.data(),
                     copies,
                     folder.empty() ? nullptr : folder.c_str(),
                     signals != nullptr ? &signals->handled : &own.handled,
                     &mask,
                     0};
    const pid_t pid = copy_failure == 0 ? start_child(start) : -1;
    const int spawn_error = copy_failure != 0 ? copy_failure : pid < 0 ? errno : start.error;
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    for (int s = 0; s < 3; ++s) {
        if (copied[s] && copies[s] >= 0) ::close(copies[s]);
    }
    int status = 0;
    if (pid > 0) {
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return 0;
        }
    }
    if (spawn_error != 0) return -spawn_error;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

}  // namespace zum::hostpc
