// zum on the host: an emulated PC made from the host's environment, the program
// run on it, and an exit status that tells a script what the run came to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/check_mode.h"
#include "app/exit_status.h"
#include "app/front_door.h"
#include "app/run_recorder.h"
#include "driver/batch.h"
#include "hostpc/core/printable.h"
#include "hostpc/host_environment.h"
#include "hostpc/host_pc.h"
#include "hostpc/shell/command_interpreter.h"

extern char** environ;

namespace {

// Whether standard error goes where the display goes (the very terminal the
// screens went to, or the file or pipe of the log): the summary there says it
// already, and a line on standard error would only repeat it.
bool errors_on_display(int display_fd) {
    struct stat shown {};
    struct stat errors {};
    if (::fstat(display_fd, &shown) != 0 || ::fstat(STDERR_FILENO, &errors) != 0) return false;
    if (::isatty(STDERR_FILENO) == 1 && ::isatty(display_fd) == 1) return shown.st_rdev == errors.st_rdev;
    return shown.st_dev == errors.st_dev && shown.st_ino == errors.st_ino;
}

void write_out(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// -C DIR, each taken from the one before, as make -C and git -C do. False, with a
// line on standard error, when one cannot be entered.
bool enter_folders(const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        if (::chdir(folder.c_str()) == 0) continue;
        const int error = errno;
        write_out(stderr, "zum: -C " + zum::hostpc::printable_text(folder) + ": " + std::strerror(error) +
                              "; nothing was done\n");
        return false;
    }
    return true;
}

// A run stopped by a signal (Ctrl-C, a hang-up, kill) while the screens are drawn
// would leave the terminal with its cursor hidden and the program's colours in
// force: the handler gives the terminal back, on a fresh line, and the signal then
// ends zum as it would have. (Only a write is safe in a handler, so the text is fixed.)
void give_terminal_back(int signal_number) {
    constexpr char kBack[] = "\x1b[0m\x1b[?25h\r\n";
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, kBack, sizeof kBack - 1);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A standard stream zum was started without (a scheduler's closed output) becomes
// /dev/null: otherwise the first file zum opens would take its number, and the
// screens, the log or an archiver's output would go to that file.
void open_missing_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is this one: every one below it is open.
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) ::close(null);
    }
}

// A signal that was ignored when zum started (nohup's SIGHUP, a background job's
// SIGINT) stays ignored: the caller chose that zum runs on through it.
void give_terminal_back_on_signals(const std::vector<int>& ignored_at_start) {
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        if (std::find(ignored_at_start.begin(), ignored_at_start.end(), s) == ignored_at_start.end())
            std::signal(s, give_terminal_back);
    }
}

}  // namespace

int main(int argc, char** argv) {
    open_missing_standard_streams();
    // --help and --version answer and end; an argument zum does not take is refused.
    const zum::app::Invocation invocation = zum::app::front_door_read(argc, argv);
    if (invocation.choice == zum::app::FrontDoor::usage) {
        write_out(stderr, zum::app::front_door_usage(invocation));
        return zum::app::kExitUsage;
    }
    if (invocation.choice != zum::app::FrontDoor::run) {
        write_out(stdout, zum::app::front_door_text(invocation.choice));
        return zum::app::kExitDone;
    }
    if (!enter_folders(invocation.folders)) return zum::app::kExitUsage;

    // The dispositions zum was started with are its children's; zum sets its own.
    // A log or display that went away (zum | head) must not end the run: writes to
    // it fail with EPIPE and are given up, and every archive is still stamped. A
    // log that passes a file-size limit (ulimit -f) fails its writes rather than
    // ending zum. SIGCHLD ignored would let the host reap the archiver before zum
    // learns how it ended.
    const std::vector<int> ignored_at_start = zum::hostpc::host_ignored_signals();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGCHLD, SIG_DFL);

    // /proc/self/exe names the real file even when zum was started through a link,
    // so the command interpreter looks for PKZIP.EXE beside the real program.
    std::error_code ignored;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    std::string refusal;
    const auto start = zum::hostpc::host_start_folder(refusal);
    auto settings = start ? zum::hostpc::settings_from_host(environ, *start, self.parent_path(), &refusal)
                          : zum::hostpc::PcSettings{};
    if (!refusal.empty()) {
        std::fprintf(stderr, "zum: %s\n", refusal.c_str());
        return 1;
    }
    if (invocation.check) {
        settings.check_only = true;
        if (const std::string why = zum::app::check_refusal(settings); !why.empty()) {
            write_out(stderr, "zum: refused to check: " + why + "; nothing was done\n");
            return zum::app::kExitError;
        }
    }
    // Quiet: the log, without its screens, wherever it goes.
    if (invocation.quiet) {
        settings.quiet = true;
        settings.display_is_terminal = false;
    }
    settings.signals_ignored_at_start = ignored_at_start;
    zum::hostpc::HostPc pc(std::move(settings));
    if (pc.display().draws() && pc.settings().display_fd == STDOUT_FILENO)
        give_terminal_back_on_signals(ignored_at_start);
    zum::app::RunRecord record;
    zum::app::record_pc_settings(record, pc.settings());
    zum::app::RunRecorder recorder(record);
    pc.events().listen(recorder);
    const zum::Program* program = nullptr;
    pc.run_program(
        sizeof(zum::Program),
        [&](void* data, std::uint16_t psp, std::uint16_t data_end) {
            program = static_cast<const zum::Program*>(data);
            zum::program_main(pc, data, zum::ProgramImage{psp, data_end});
        },
        [&](zum::hostpc::ProgramEnd& end) {
            if (program != nullptr) zum::app::read_program_ending(*program, end);
        });

    // The DOS program returns 0 in every case; the host tells the cases apart. The
    // summary goes below the last screen, or to the log's end (what a reader of a
    // scheduler's mail looks for first); standard error gets the verdict's lines.
    const auto place = pc.display().draws() ? zum::app::SummaryPlace::terminal : zum::app::SummaryPlace::log;
    const zum::app::RunVerdict verdict = zum::app::run_verdict(record, place);
    pc.display().add_below(verdict.summary);
    const bool say = !errors_on_display(pc.settings().display_fd);
    if (!verdict.message.empty() && say) write_out(stderr, verdict.message);
    if (!verdict.refusals.empty()) write_out(stderr, verdict.refusals);
    // The summary may be the first write to the log that fails: what the log lost
    // is said last, from the record as it stands now.
    const zum::app::RunVerdict last = zum::app::run_verdict(record, place);
    if (!last.log_message.empty() && say) write_out(stderr, last.log_message);
    return last.status;
}
