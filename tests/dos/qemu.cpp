// FreeDOS under QEMU: QEMU started headless under a time limit, its monitor on a
// socket for the screen of a machine that the time limit stops.
#include "tests/dos/qemu.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace zum::test {

namespace {

namespace fs = std::filesystem;

// QUIT.COM: "mov al, 0" and "out 0F4h, al". QEMU's isa-debug-exit device ends the
// machine with status (AL << 1) | 1.
constexpr char kQuitProgram[] = "\xB0\x00\xE6\xF4";
constexpr int kQuitStatus = 1;

// The text buffer of the colour modes, where QEMU's VGA shows FreeDOS.
constexpr unsigned kTextBuffer = 0xB8000;

bool wait_for_prompt(int fd, int milliseconds) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (seen.find("(qemu) ") == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Asks QEMU's monitor to save the text buffer into a file and to end the machine.
void save_screen_and_quit(const fs::path& socket_path, const fs::path& dump) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && wait_for_prompt(fd, 2000)) {
        const std::string save = "pmemsave " + std::to_string(kTextBuffer) + " 4000 \"" + dump.string() + "\"\n";
        if (::write(fd, save.data(), save.size()) == static_cast<ssize_t>(save.size()) && wait_for_prompt(fd, 2000)) {
            const std::string quit = "quit\n";
            [[maybe_unused]] const ssize_t ignored = ::write(fd, quit.data(), quit.size());
        }
    }
    ::close(fd);
}

}  // namespace

Qemu::Qemu(const TempFolder& drive_c, QemuSettings settings)
    : FreeDosPc(drive_c, settings.drive_d, std::string(kQuitProgram, 4)), settings_(std::move(settings)) {}

int Qemu::run_qemu(const std::vector<std::string>& arguments) {
    const pid_t pid = spawn(arguments, home().path() / "qemu.log");
    if (pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings_.time_limit_seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Out of time: keep the screen it stopped at, then end it.
        const fs::path dump = home().path() / "screen.bin";
        save_screen_and_quit(home().path() / "monitor", dump);
        for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        keep_stopped_screen(file_bytes(dump));
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Qemu::boot(const fs::path& disk_c, const fs::path* disk_d) {
    std::vector<std::string> qemu = {ZUM_QEMU,
                                     "-display",
                                     "none",
                                     "-m",
                                     "16",
                                     "-cpu",
                                     settings_.cpu,
                                     "-nic",
                                     "none",
                                     "-drive",
                                     "file=" + floppy().string() + ",format=raw,if=floppy,index=0",
                                     "-drive",
                                     "file=" + disk_c.string() + ",format=raw,if=ide,index=0"};
    if (settings_.empty_floppy_b) qemu.insert(qemu.end(), {"-drive", "if=floppy,index=1"});
    if (disk_d != nullptr)
        qemu.insert(qemu.end(), {"-drive", "file=" + disk_d->string() + ",format=raw,if=ide,index=1"});
    // With QEMU's own timing, about one boot in fifteen stalls for half a minute in
    // the kernel's disk set-up, before its first read of the hard disk (the BIOS's
    // 32-second disk wait running out); with the guest's clock driven by the count
    // of instructions, none of 180 boots did, and a run takes as long.
    qemu.insert(qemu.end(), {"-icount", "shift=auto"});
    qemu.insert(qemu.end(), {"-boot", "a", "-no-reboot", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                             "-monitor", "unix:" + (home().path() / "monitor").string() + ",server,nowait"});
    return run_qemu(qemu) == kQuitStatus;
}

std::string Qemu::emulator_said() const { return "QEMU said:\n" + file_bytes(home().path() / "qemu.log"); }

}  // namespace zum::test
