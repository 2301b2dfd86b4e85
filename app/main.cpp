// zum on the host: an emulated PC made from the host's environment, the program
// run on it, and an exit status that tells a script what the run came to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "app/exit_status.h"
#include "app/front_door.h"
#include "app/run_recorder.h"
#include "driver/batch.h"
#include "hostpc/host_environment.h"
#include "hostpc/host_pc.h"

extern char** environ;

namespace {

// Whether standard error shows on the very terminal the screens went to: a line
// there would only repeat what the screen already says.
bool errors_on_display(int display_fd) {
    struct stat shown {};
    struct stat errors {};
    return ::isatty(STDERR_FILENO) == 1 && ::isatty(display_fd) == 1 && ::fstat(display_fd, &shown) == 0 &&
           ::fstat(STDERR_FILENO, &errors) == 0 && shown.st_rdev == errors.st_rdev;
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

void give_terminal_back_on_signals() {
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, give_terminal_back);
}

}  // namespace

int main(int argc, char** argv) {
    open_missing_standard_streams();
    // --help and --version answer and end; any other argument is refused.
    const auto choice = zum::app::front_door_choice(argc, argv);
    if (choice == zum::app::FrontDoor::usage) {
        const std::string text = zum::app::front_door_usage(argv[1]);
        std::fwrite(text.data(), 1, text.size(), stderr);
        return zum::app::kExitUsage;
    }
    if (choice != zum::app::FrontDoor::run) {
        const std::string text = zum::app::front_door_text(choice);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return zum::app::kExitDone;
    }

    // /proc/self/exe names the real file even when zum was started through a link,
    // so the command interpreter looks for PKZIP.EXE beside the real program.
    // A log or display that went away (zum | head) must not end the run: writes to
    // it fail with EPIPE and are given up, and every archive is still stamped.
    std::signal(SIGPIPE, SIG_IGN);

    std::error_code ignored;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    std::string refusal;
    auto settings =
        zum::hostpc::settings_from_host(environ, std::filesystem::current_path(), self.parent_path(), &refusal);
    if (!refusal.empty()) {
        std::fprintf(stderr, "zum: %s\n", refusal.c_str());
        return 1;
    }
    zum::hostpc::HostPc pc(std::move(settings));
    if (pc.display().draws() && pc.settings().display_fd == STDOUT_FILENO) give_terminal_back_on_signals();
    zum::app::RunRecord record;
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

    // The DOS program returns 0 in every case; the host tells the cases apart.
    const zum::app::RunVerdict verdict = zum::app::run_verdict(record);
    const std::string errors = (errors_on_display(pc.settings().display_fd) ? "" : verdict.message) + verdict.refusals;
    if (!errors.empty()) {
        std::fwrite(errors.data(), 1, errors.size(), stderr);
        std::fflush(stderr);
    }
    // The log's last line: what a reader of a scheduler's mail looks for first.
    pc.display().add_to_log(verdict.count_line);
    return verdict.status;
}
