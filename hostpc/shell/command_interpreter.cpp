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
    // A relative folder would be another folder for the child, which starts in the
    // archive folder: only an absolute one is searched.
    if (!folder.is_absolute()) return std::nullopt;
    // The host program's own folder is trusted above as far as the program is.
    const bool above = setting.program_folder.empty() || folder != setting.program_folder;
    for (const auto& name : candidates) {
        const NameMatches found = folders.matches(folder, name);
        named = named || !found.names.empty() || !found.complete;
        if (!program_folder_trusted(found.folder, setting.user)) return std::nullopt;
        // What runs is the path that was checked: the folder resolved once.
        for (const auto& match : found.names) {
            if (auto program = trusted_program_path(folder, match, setting.user, above)) return program;
        }
        // A folder that cannot be listed (to its end) may still let a known name through.
        if (!found.complete) {
            if (auto program = trusted_program_path(folder, name, setting.user, above)) return program;
        }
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
    int fd = -1;
    // A check reads the comment without changing its access time, where the host allows it.
    if (!output && !setting.look_only_program.empty())
        fd = ::open(host->c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NOATIME);
    if (fd < 0) fd = ::open(host->c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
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

// DOS's message for a program that could not be started: no descriptor left to
// hand it its streams, no process left for it (the host's limit on processes, or
// no memory for one: DOS has no room to load it), or else no program there to run.
const char* start_message(int failure) {
    switch (-failure) {
        case EMFILE:
        case ENFILE: return "Too many open files";
        case EAGAIN:
        case ENOMEM: return "Insufficient memory";
        default: return "Bad command or file name";
    }
}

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

bool names_variable(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
}

// The programs' environment: the DOS environment's entries, and the folder the
// archiver must stay inside (`inside`, made here) in place of any such entry of the
// host's; the host's report channel is never handed on (a channel of zum's own is
// added where one is made). The entries point into the setting's strings and into
// `inside`.
std::vector<const char*> program_environment(const InterpreterSetting& setting, std::string& inside) {
    static constexpr std::string_view kInside = "ZUM_ARCHIVER_INSIDE=";
    std::vector<const char*> environment;
    environment.reserve(setting.environment.size() + 1);
    for (const auto& entry : setting.environment) {
        if (entry.compare(0, kInside.size(), kInside) != 0 && !names_variable(entry, kReportVariable))
            environment.push_back(entry.c_str());
    }
    if (!setting.inside_folder.empty()) {
        inside.assign(kInside);
        inside += setting.inside_folder.native();
        environment.push_back(inside.c_str());
    }
    return environment;
}

// Whether two paths name the same file.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat one {};
    struct stat other {};
    return ::stat(a.c_str(), &one) == 0 && ::stat(b.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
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
            if (!host) continue;
            if (auto program = trusted_program_path(host->parent_path(), host->filename().string(), setting.user))
                return program;
        }
        return std::nullopt;
    }
    ProgramSearchMemo* memo = setting.folders != nullptr ? setting.search_memo : nullptr;
    if (memo != nullptr && memo->name == name && memo->current_folder == setting.current_folder &&
        std::all_of(memo->folders.begin(), memo->folders.end(),
                    [&](const FolderCache::Mark& mark) { return setting.folders->unchanged(mark); })) {
        // The folders' names and owners are as they were; the file itself and the
        // folders above it are looked at again.
        if (program_file_trusted(memo->found, setting.user) &&
            (!memo->check_above || program_folder_above_trusted(memo->found.parent_path(), setting.user)))
            return memo->found;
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
        if (keep) {
            const bool above = setting.program_folder.empty() || folder != setting.program_folder;
            *memo = ProgramSearchMemo{name, setting.current_folder, *found, std::move(looked_at), above};
        }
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
    if (!setting.look_only_program.empty()) {
        // Only the stand-in is known to look and write nothing when asked to.
        if (!same_file(*program, setting.look_only_program)) {
            // Nothing on the console: the PC stops the run and says why.
            if (setting.look_only_refused != nullptr) *setting.look_only_refused = *program;
            if (setting.not_run != nullptr) *setting.not_run = "not run: a check runs only the archiver beside zum";
            return 0;
        }
        arguments.emplace_back("--check");
    }
    for (std::size_t w = 1; w < command.words.size(); ++w)
        arguments.push_back(host_argument(setting, command.words[w]));
    std::string inside;
    const int code = interpreter_spawn(*program, arguments, setting.current_folder, streams,
                                       program_environment(setting, inside), setting.child_signals, setting.report);
    if (code < 0) {
        refuse(setting, start_message(code));
        return 0;
    }
    return code;
}

ChildReport interpreter_read_report(std::string_view bytes) {
    ChildReport report;
    if (bytes.empty() || bytes.size() > kReportLineLimit || bytes.back() != '\n') return report;
    const std::string_view line = bytes.substr(0, bytes.size() - 1);
    for (const char c : line) {
        if (c < 0x20 || c > 0x7E) return report;
    }
    static constexpr std::string_view kRefused = "refused: ";
    static constexpr std::string_view kFailed = "failed: ";
    if (line == "stamped") {
        report.reported = Reported::stamped;
    } else if (line == "already") {
        report.reported = Reported::already;
    } else if (line.size() > kRefused.size() && line.substr(0, kRefused.size()) == kRefused) {
        report.reported = Reported::refused;
        report.reason = line.substr(kRefused.size());
    } else if (line.size() > kFailed.size() && line.substr(0, kFailed.size()) == kFailed) {
        report.reported = Reported::failed;
        report.reason = line.substr(kFailed.size());
    }
    return report;
}

namespace {

enum class Disposition : std::uint8_t { default_action, ignored, handled, unknown };

Disposition disposition_of(int sig) {
    struct sigaction action {};
    if (::sigaction(sig, nullptr, &action) != 0) return Disposition::unknown;  // one the C library keeps
    if ((action.sa_flags & SA_SIGINFO) != 0) return Disposition::handled;
    if (action.sa_handler == SIG_DFL) return Disposition::default_action;
    return action.sa_handler == SIG_IGN ? Disposition::ignored : Disposition::handled;
}

// With SIGCHLD ignored (or SA_NOCLDWAIT) the host reaps a child unseen, and waitpid
// fails: `action` receives SIGCHLD's disposition as it is.
bool reaped_unseen(struct sigaction& action) {
    ::sigaction(SIGCHLD, nullptr, &action);
    return action.sa_handler == SIG_IGN || (action.sa_flags & SA_NOCLDWAIT) != 0;
}

}  // namespace

std::vector<int> host_ignored_signals() {
    std::vector<int> ignored;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (disposition_of(sig) == Disposition::ignored) ignored.push_back(sig);
    }
    return ignored;
}

ChildSignals interpreter_child_signals(const std::vector<int>* ignored_at_start) {
    ChildSignals signals;
    signals.read = true;
    struct sigaction reaping {};
    signals.children_unseen = reaped_unseen(reaping);
    for (int sig = 1; sig < NSIG; ++sig) {
        const Disposition now = disposition_of(sig);
        if (now == Disposition::unknown) continue;
        signals.handlers = signals.handlers || now == Disposition::handled;
        Disposition wanted = now == Disposition::handled ? Disposition::default_action : now;
        if (ignored_at_start != nullptr) {
            const bool was_ignored =
                std::find(ignored_at_start->begin(), ignored_at_start->end(), sig) != ignored_at_start->end();
            wanted = was_ignored ? Disposition::ignored : Disposition::default_action;
        } else if (sig == SIGPIPE) {
            // zum ignores SIGPIPE (a log that went away must not end the run); its
            // programs start with the signal at its default, as any program expects.
            wanted = Disposition::default_action;
        }
        if (wanted == now) continue;
        (wanted == Disposition::ignored ? signals.to_ignore : signals.to_default).push_back(sig);
    }
    return signals;
}

namespace {

// The report channel's pipe: both ends close at execve, and neither ever blocks
// (see ChildReport); the child makes its write end inherited.
struct ReportChannel {
    int read_end = -1;
    int write_end = -1;

    bool open() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        read_end = ends[0];
        write_end = ends[1];
        // The write end must lie above the standard streams, which the child
        // replaces (a process started without them gets a pipe at their numbers).
        if (write_end < 3) {
            const int above = ::fcntl(write_end, F_DUPFD_CLOEXEC, 3);
            ::close(write_end);
            write_end = above;
            if (above < 0) return false;
        }
        return true;
    }
    void close_write_end() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
    // What the pipe holds now, up to one byte more than a report may have.
    std::string read_what_came() const {
        std::string bytes;
        char buffer[kReportLineLimit + 1];
        while (read_end >= 0 && bytes.size() <= kReportLineLimit) {
            const ssize_t n = ::read(read_end, buffer, sizeof buffer - bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    ~ReportChannel() {
        close_write_end();
        if (read_end >= 0) ::close(read_end);
    }
};

// What the child does between vfork and execve. It runs in this process's memory
// and on its stack until execve, so it writes nothing but `error` and calls only
// what is safe there; when this process handles any signal, every signal stays
// blocked until those are back at their default, so that no handler of ours runs
// in the child.
struct ChildStart {
    const char* program;
    char* const* argv;
    char* const* envp;
    const int* streams;  // above the standard three, each to be handed to its number
    int report_fd;       // the report channel's write end, inherited at its number; -1: none
    const char* folder;  // nullptr: this process's folder
    const ChildSignals* signals;
    bool ignore_sigchld;   // SIGCHLD was ignored before the spawn put it at its default
    const sigset_t* mask;  // the mask to run the program with; nullptr: left as it is
    volatile int error;    // why the program did not start; 0 while it may
};

[[noreturn]] void child_start(ChildStart& start) {
    for (int s = 0; s < 3; ++s) {
        if (start.streams[s] != s && ::dup2(start.streams[s], s) < 0) {
            start.error = errno;
            ::_exit(127);
        }
    }
    if (start.report_fd >= 0 && ::fcntl(start.report_fd, F_SETFD, 0) != 0) {
        start.error = errno;
        ::_exit(127);
    }
    if (start.folder != nullptr && ::chdir(start.folder) != 0) {
        start.error = errno;
        ::_exit(127);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int sig : start.signals->to_default) ::sigaction(sig, &fallback, nullptr);
    for (const int sig : start.signals->to_ignore) ::sigaction(sig, &ignore, nullptr);
    if (start.ignore_sigchld) ::sigaction(SIGCHLD, &ignore, nullptr);
    if (start.mask != nullptr) ::sigprocmask(SIG_SETMASK, start.mask, nullptr);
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
                      const std::vector<const char*>& environment, const ChildSignals* signals, ChildReport* report) {
    const ChildSignals own = signals == nullptr ? interpreter_child_signals() : ChildSignals{};
    const ChildSignals& used = signals != nullptr ? *signals : own;
    // The child must stay this process's to wait for: with SIGCHLD ignored (or
    // SA_NOCLDWAIT) the host would reap it unseen and waitpid would fail. What
    // was read with the signals holds: the host program sets SIGCHLD at its start.
    struct sigaction reaping {};
    const bool unseen = (!used.read || used.children_unseen) && reaped_unseen(reaping);
    if (unseen) {
        struct sigaction seen {};
        seen.sa_handler = SIG_DFL;
        ::sigaction(SIGCHLD, &seen, nullptr);
    }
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
    // A channel that cannot be made (no descriptor left) is none: the program runs
    // all the same, and is told by its exit status.
    ReportChannel channel;
    if (report != nullptr && copy_failure == 0 && !channel.open()) channel.close_write_end();
    std::string report_entry;
    std::vector<char*> envp;
    envp.reserve(environment.size() + 2);
    for (const char* e : environment) {
        if (report == nullptr || !names_variable(e, kReportVariable)) envp.push_back(const_cast<char*>(e));
    }
    if (channel.write_end >= 0) {
        report_entry = std::string(kReportVariable) + "=" + std::to_string(channel.write_end);
        envp.push_back(report_entry.data());
    }
    envp.push_back(nullptr);

    // Without a handler of ours no signal can run code of this process in the
    // child: one that comes before execve does what it would do to the program.
    const bool block = !used.read || used.handlers;
    sigset_t all, mask;
    ::sigfillset(&all);
    if (block) ::pthread_sigmask(SIG_SETMASK, &all, &mask);
    ChildStart start{program.c_str(),
                     argv.data(),
                     envp.data(),
                     copies,
                     channel.write_end,
                     folder.empty() ? nullptr : folder.c_str(),
                     &used,
                     unseen && reaping.sa_handler == SIG_IGN,
                     block ? &mask : nullptr,
                     0};
    const pid_t pid = copy_failure == 0 ? start_child(start) : -1;
    const int spawn_error = copy_failure != 0 ? copy_failure : pid < 0 ? errno : start.error;
    if (block) ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    for (int s = 0; s < 3; ++s) {
        if (copied[s] && copies[s] >= 0) ::close(copies[s]);
    }
    // Only the child holds the write end now.
    channel.close_write_end();
    int status = 0;
    int wait_error = 0;
    if (pid > 0) {
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR) continue;
            wait_error = errno;  // how it ended is not known: never counted as done
            break;
        }
    }
    if (unseen) ::sigaction(SIGCHLD, &reaping, nullptr);
    if (spawn_error != 0) return -spawn_error;
    if (report != nullptr) {
        *report = interpreter_read_report(channel.read_what_came());
        if (WIFSIGNALED(status)) report->signal = WTERMSIG(status);
    }
    if (wait_error != 0) return -wait_error;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

}  // namespace zum::hostpc
