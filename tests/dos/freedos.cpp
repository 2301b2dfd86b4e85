// FreeDOS under QEMU as a DOS machine of the tests. Never a host folder as a
// writable QEMU drive: QEMU's write path for those corrupts files that grow, which
// would look exactly like a fault of the program. The drives are disk images.
#include "tests/dos/freedos.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>

extern char** environ;

namespace zum::test {

namespace {

namespace fs = std::filesystem;

// The geometry QEMU gives a hard disk of this size (16 heads, 63 sectors a track),
// so that the partition table's cylinder, head and sector fields agree with what
// the BIOS reports and the kernel takes the partition as it is. 66 cylinders are
// 34 MB: one FAT16 partition of type 06h, starting on the second track.
constexpr std::uint32_t kHeads = 16;
constexpr std::uint32_t kSectorsPerTrack = 63;
constexpr std::uint32_t kCylinders = 66;
constexpr std::uint32_t kDiskSectors = kHeads * kSectorsPerTrack * kCylinders;
constexpr std::uint32_t kPartitionStart = kSectorsPerTrack;
constexpr std::uint32_t kPartitionSectors = kDiskSectors - kPartitionStart;

// QUIT.COM: "mov al, 0" and "out 0F4h, al". QEMU's isa-debug-exit device ends the
// machine with status (AL << 1) | 1.
constexpr char kQuitProgram[] = "\xB0\x00\xE6\xF4";
constexpr int kQuitStatus = 1;

// The text buffer of the colour modes, where QEMU's VGA shows FreeDOS.
constexpr unsigned kTextBuffer = 0xB8000;

void put_chs(std::uint8_t* at, std::uint32_t sector) {
    const std::uint32_t cylinder = sector / (kHeads * kSectorsPerTrack);
    at[0] = static_cast<std::uint8_t>(sector / kSectorsPerTrack % kHeads);
    at[1] = static_cast<std::uint8_t>((sector % kSectorsPerTrack + 1) | ((cylinder >> 2) & 0xC0));
    at[2] = static_cast<std::uint8_t>(cylinder & 0xFF);
}

void put_le32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A disk of kDiskSectors sectors whose master boot record holds one FAT16 partition;
// the rest of the file stays sparse.
void write_partitioned_disk(const fs::path& image) {
    std::uint8_t mbr[512] = {};
    std::uint8_t* entry = mbr + 446;
    put_chs(entry + 1, kPartitionStart);
    entry[4] = 0x06;
    put_chs(entry + 5, kDiskSectors - 1);
    put_le32(entry + 8, kPartitionStart);
    put_le32(entry + 12, kPartitionSectors);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    {
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(mbr), sizeof mbr);
    }
    fs::resize_file(image, std::uintmax_t{kDiskSectors} * 512);
}

std::string partition_of(const fs::path& image) {
    return shell_quoted(image.string() + "@@" + std::to_string(kPartitionStart * 512));
}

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

FreeDos::FreeDos(const TempFolder& drive_c, FreeDosSettings settings) : DosPc(drive_c), settings_(std::move(settings)) {
    // A copy of the boot floppy per machine: the original is never written.
    const fs::path floppy = home_.path() / "A.img";
    fs::copy_file(ZUM_FREEDOS_IMAGE, floppy);
    fs::permissions(floppy, fs::perms::owner_read | fs::perms::owner_write);
    // FreeCOM from the floppy, on drive C: a child interpreter per archive loads
    // many times faster from the hard disk than from the floppy.
    fs::create_directories(drive_c_.path() / "DOS");
    mtools("mcopy -o -i " + shell_quoted(floppy) + " ::COMMAND.COM " +
           shell_quoted(drive_c_.path() / "DOS" / "COMMAND.COM"));
    drive_c_.write("DOS/QUIT.COM", std::string(kQuitProgram, 4));
    // The floppy's own AUTOEXEC.BAT hands over to C:\RUN.BAT for good (no CALL).
    const fs::path autoexec = home_.write("AUTOEXEC.BAT", "@echo off\r\nC:\r\ncd \\\r\nC:\\RUN.BAT\r\n");
    mtools("mcopy -o -i " + shell_quoted(floppy) + " " + shell_quoted(autoexec) + " ::AUTOEXEC.BAT");
}

bool FreeDos::mtools(const std::string& arguments) {
    const std::string command = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null " + arguments + " >> " +
                                shell_quoted(home_.path() / "mtools.log") + " 2>&1";
    return std::system(command.c_str()) == 0;
}

void FreeDos::pack(const TempFolder& folder, const fs::path& image) {
    write_partitioned_disk(image);
    mtools("mformat -i " + partition_of(image) + " -T " + std::to_string(kPartitionSectors) + " -h " +
           std::to_string(kHeads) + " -s " + std::to_string(kSectorsPerTrack) + " -H " +
           std::to_string(kPartitionStart) + " ::");
    std::string entries;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        entries += ' ';
        entries += shell_quoted(entry.path());
    }
    if (!entries.empty()) mtools("mcopy -s -m -i " + partition_of(image) + entries + " ::/");
}

void FreeDos::unpack(const fs::path& image, const TempFolder& folder) {
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
    // An empty drive has nothing to copy, and mcopy says so.
    mtools("mcopy -s -m -n -i " + partition_of(image) + " '::/*' " + shell_quoted(folder.path()));
}

int FreeDos::run_qemu(const std::vector<std::string>& arguments) {
    const fs::path log = home_.path() / "qemu.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings_.time_limit_seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Out of time: keep the screen it stopped at, then end it.
        const fs::path dump = home_.path() / "screen.bin";
        save_screen_and_quit(home_.path() / "monitor", dump);
        for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        const std::string bytes = file_bytes(dump);
        TextScreen screen;
        for (std::size_t i = 0; i < screen.bytes.size() && i < bytes.size(); ++i) {
            screen.bytes[i] = static_cast<std::uint8_t>(bytes[i]);
        }
        stopped_screen_ = screen;
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool FreeDos::run(const std::vector<std::string>& batch_lines) {
    const auto start = std::chrono::steady_clock::now();
    stopped_screen_.reset();
    std::vector<std::string> lines = batch_lines;
    lines.push_back("C:\\DOS\\QUIT.COM");
    drive_c_.write("RUN.BAT", batch_file({"set PATH=C:\\BIN", "set COMSPEC=C:\\DOS\\COMMAND.COM"}, lines));

    const fs::path disk_c = home_.path() / "C.img";
    const fs::path disk_d = home_.path() / "D.img";
    pack(drive_c_, disk_c);
    if (settings_.drive_d != nullptr) pack(*settings_.drive_d, disk_d);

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
                                     "file=" + (home_.path() / "A.img").string() + ",format=raw,if=floppy,index=0",
                                     "-drive",
                                     "file=" + disk_c.string() + ",format=raw,if=ide,index=0"};
    if (settings_.empty_floppy_b) qemu.insert(qemu.end(), {"-drive", "if=floppy,index=1"});
    if (settings_.drive_d != nullptr) {
        qemu.insert(qemu.end(), {"-drive", "file=" + disk_d.string() + ",format=raw,if=ide,index=1"});
    }
    // With QEMU's own timing, about one boot in fifteen stalls for half a minute in
    // the kernel's disk set-up, before its first read of the hard disk (the BIOS's
    // 32-second disk wait running out); with the guest's clock driven by the count
    // of instructions, none of 180 boots did, and a run takes as long.
    qemu.insert(qemu.end(), {"-icount", "shift=auto"});
    qemu.insert(qemu.end(), {"-boot", "a", "-no-reboot", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                             "-monitor", "unix:" + (home_.path() / "monitor").string() + ",server,nowait"});
    const int status = run_qemu(qemu);

    unpack(disk_c, drive_c_);
    if (settings_.drive_d != nullptr) unpack(disk_d, *settings_.drive_d);
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status == kQuitStatus;
}

std::string FreeDos::diagnostics() const {
    std::string text = "QEMU said:\n" + file_bytes(home_.path() / "qemu.log") + "mtools said:\n" +
                       file_bytes(home_.path() / "mtools.log");
    if (stopped_screen_) text += "the screen when the time limit stopped it:\n" + stopped_screen_->text();
    return text;
}

}  // namespace zum::test
