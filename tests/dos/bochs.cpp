// FreeDOS under Bochs: a configuration file per run, Bochs started with its
// debugger on standard input (it starts stopped: "c" lets it run), and the end
// read from its log.
#include "tests/dos/bochs.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

namespace zum::test {

namespace {

namespace fs = std::filesystem;

// QUIT.COM: the string "Shutdown" written to port 8900h, where Bochs ends the
// machine, then a loop that waits for the end.
//   cld; mov dx, 8900h; mov si, 110h; mov cx, 8; next: lodsb; out dx, al; loop next;
//   jmp $; "Shutdown"
const std::string kQuitProgram("\xFC\xBA\x00\x89\xBE\x10\x01\xB9\x08\x00\xAC\xEE\xE2\xFC\xEB\xFEShutdown", 24);
constexpr char kShutdownMessage[] = "Shutdown port: shutdown requested";
// Where Bochs says why it ends the machine of its own accord.
constexpr char kExitingMessage[] = "Bochs is exiting with the following message:\n";

// A processor error repeats at each return to the faulting instruction; even
// with the processor's errors fatal, a log that grows past this ends the machine.
constexpr std::uintmax_t kLogBound = 8 << 20;

// What sets the set-ups apart.
struct SetUp {
    const char* processor;  // Bochs's model; empty: its default
    const char* bios;
    const char* bios_options;
    const char* vga_bios;
    const char* vga;       // the display's extension
    const char* pci_slot;  // the adapter in the PCI bus's first slot; empty: the ISA VGA
};

SetUp set_up_of(BochsSetup setup) {
    switch (setup) {
        case BochsSetup::pentium: return {"pentium", ZUM_BOCHS_BIOS, "fastboot", ZUM_BOCHS_VGA_BIOS, "vbe", ""};
        case BochsSetup::cirrus:
            return {"corei7_skylake_x", ZUM_BOCHS_BIOS, "fastboot", ZUM_BOCHS_CIRRUS_BIOS, "cirrus", "cirrus"};
        // SeaBIOS sets up the display only from a VGA BIOS in a PCI adapter's ROM:
        // with its ISA VGA BIOS the screen stays unset.
        case BochsSetup::seabios: return {"", ZUM_SEABIOS, "", ZUM_SEABIOS_VGA_BIOS, "vbe", "pcivga"};
    }
    return {};
}

std::string set_up_lines(BochsSetup setup) {
    const SetUp s = set_up_of(setup);
    std::string lines = "cpu: ";
    if (s.processor[0] != 0) lines += std::string("model=") + s.processor + ", ";
    lines += "reset_on_triple_fault=0\n";
    lines += std::string("romimage: file=") + s.bios;
    if (s.bios_options[0] != 0) lines += std::string(", options=") + s.bios_options;
    lines += "\n";
    lines += std::string("vgaromimage: file=") + s.vga_bios + "\n";
    lines += std::string("vga: extension=") + s.vga + "\n";
    if (s.pci_slot[0] != 0) lines += std::string("pci: enabled=1, chipset=i440fx, slot1=") + s.pci_slot + "\n";
    return lines;
}

std::string disk_line(const char* drive, const fs::path& image) {
    return std::string(drive) + ": type=disk, path=\"" + image.string() +
           "\", mode=flat, cylinders=" + std::to_string(kHardDisk.cylinders) +
           ", heads=" + std::to_string(kHardDisk.heads) + ", spt=" + std::to_string(kHardDisk.sectors_per_track) + "\n";
}

std::uintmax_t size_of(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0 : size;
}

// Debugger commands, on a socket: a Bochs that has already ended makes the send
// fail instead of raising SIGPIPE.
void send_commands(int fd, const std::string& text) {
    [[maybe_unused]] const ssize_t ignored = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

}  // namespace

Bochs::Bochs(const TempFolder& drive_c, BochsSettings settings)
    : FreeDosPc(drive_c, settings.drive_d, kQuitProgram), settings_(std::move(settings)) {}

std::string Bochs::configuration(const fs::path& disk_c, const fs::path* disk_d) const {
    std::string config = set_up_lines(settings_.setup);
    // Each try at an empty floppy drive waits out the BIOS's time-out, which counts
    // the guest's seconds in instructions: at Bochs's lowest rate they cost a
    // quarter of the default's. A run over SeaBIOS, which waits longest, took 41 s
    // at the default rate and 11 s at this one.
    if (settings_.empty_floppy_b) config += "cpu: ips=1000000\n";
    config += "megs: 16\n";
    config += "display_library: sdl2\n";
    config += "floppya: 1_44=\"" + floppy().string() + "\", status=inserted\n";
    if (settings_.empty_floppy_b) config += "floppyb: type=1_44, status=ejected\n";
    config += disk_line("ata0-master", disk_c);
    if (disk_d != nullptr) config += disk_line("ata0-slave", *disk_d);
    config += "boot: floppy\n";
    config += "sound: driver=dummy\n";
    config += "speaker: enabled=0\n";
    config += "log: \"" + (home().path() / "bochs.log").string() + "\"\n";
    // A panic, and any error the processor reports (an access beyond a segment's
    // limit, a triple fault), end the machine at once.
    config += "panic: action=fatal\n";
    config += "error: action=report, cpu0=fatal\n";
    config += "info: action=report\n";
    config += "debug: action=ignore\n";
    return config;
}

bool Bochs::boot(const fs::path& disk_c, const fs::path* disk_d) {
    log_cut_ = false;
    const fs::path config = home().write("bochsrc", configuration(disk_c, disk_d));
    const fs::path said = home().path() / "bochs.out";
    const fs::path log = home().path() / "bochs.log";
    fs::remove(said);
    fs::remove(log);
    int commands[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, commands) != 0) return false;
    // Its SDL display draws nowhere; its terminal display would wait for a reader.
    const pid_t pid = spawn({ZUM_BOCHS, "-q", "-f", config.string()}, said, commands[0],
                            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    ::close(commands[0]);
    if (pid < 0) {
        ::close(commands[1]);
        return false;
    }
    // Its debugger starts it stopped at the first instruction.
    send_commands(commands[1], "c\n");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings_.time_limit_seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (size_of(log) + size_of(said) > kLogBound) {
            log_cut_ = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            stop_with_screen(pid, commands[1]);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(commands[1]);
    return !log_cut_ && !stopped_screen() && file_bytes(log).find(kShutdownMessage) != std::string::npos;
}

// Out of time: the debugger stops the machine, writes the text buffer into a file
// and ends Bochs.
void Bochs::stop_with_screen(pid_t pid, int commands) {
    const fs::path dump = home().path() / "screen.bin";
    ::kill(pid, SIGINT);
    send_commands(commands, "writemem \"" + dump.string() + "\" 0xb8000 4000\nquit\n");
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) != 0;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    keep_stopped_screen(file_bytes(dump));
}

std::string Bochs::fatal_message() const {
    const std::string said = file_bytes(home().path() / "bochs.out");
    const std::size_t at = said.find(kExitingMessage);
    if (at == std::string::npos) return "";
    const std::size_t from = at + sizeof kExitingMessage - 1;
    const std::string message = said.substr(from, said.find('\n', from) - from);
    return message.find(kShutdownMessage) == std::string::npos ? message : "";
}

std::string Bochs::emulator_said() const {
    std::string text = "Bochs said:\n" + file_bytes(home().path() / "bochs.out");
    const std::string log = file_bytes(home().path() / "bochs.log");
    constexpr std::size_t kShown = 1 << 16;
    text += "the end of Bochs's log:\n" + (log.size() > kShown ? log.substr(log.size() - kShown) : log);
    if (log_cut_) text += "(the log grew past " + std::to_string(kLogBound) + " bytes: the machine was ended)\n";
    return text;
}

}  // namespace zum::test
