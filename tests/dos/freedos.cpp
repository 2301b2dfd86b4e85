// FreeDOS on an emulated PC as a DOS machine of the tests: the floppy, the disk
// images, the batch file. Never a host folder as a writable drive of an emulator
// (QEMU's write path for those corrupts files that grow, which would look exactly
// like a fault of the program): the drives are disk images.
#include "tests/dos/freedos.h"

#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace zum::test {

namespace {

namespace fs = std::filesystem;

// One FAT16 partition of type 06h, starting on the second track.
constexpr std::uint32_t kHeads = kHardDisk.heads;
constexpr std::uint32_t kSectorsPerTrack = kHardDisk.sectors_per_track;
constexpr std::uint32_t kCylinders = kHardDisk.cylinders;
constexpr std::uint32_t kDiskSectors = kHeads * kSectorsPerTrack * kCylinders;
constexpr std::uint32_t kPartitionStart = kSectorsPerTrack;
constexpr std::uint32_t kPartitionSectors = kDiskSectors - kPartitionStart;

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

}  // namespace

FreeDosPc::FreeDosPc(const TempFolder& drive_c, const TempFolder* drive_d, const std::string& quit_program)
    : DosPc(drive_c), drive_d_(drive_d) {
    // A copy of the boot floppy per machine: the original is never written.
    fs::copy_file(ZUM_FREEDOS_IMAGE, floppy());
    fs::permissions(floppy(), fs::perms::owner_read | fs::perms::owner_write);
    // FreeCOM from the floppy, on drive C: a child interpreter per archive loads
    // many times faster from the hard disk than from the floppy.
    fs::create_directories(drive_c_.path() / "DOS");
    mtools("mcopy -o -i " + shell_quoted(floppy()) + " ::COMMAND.COM " +
           shell_quoted(drive_c_.path() / "DOS" / "COMMAND.COM"));
    drive_c_.write("DOS/QUIT.COM", quit_program);
    // The floppy's own AUTOEXEC.BAT hands over to C:\RUN.BAT for good (no CALL).
    const fs::path autoexec = home_.write("AUTOEXEC.BAT", "@echo off\r\nC:\r\ncd \\\r\nC:\\RUN.BAT\r\n");
    mtools("mcopy -o -i " + shell_quoted(floppy()) + " " + shell_quoted(autoexec) + " ::AUTOEXEC.BAT");
}

fs::path FreeDosPc::floppy() const { return home_.path() / "A.img"; }

bool FreeDosPc::mtools(const std::string& arguments) {
    const std::string command = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null " + arguments + " >> " +
                                shell_quoted(home_.path() / "mtools.log") + " 2>&1";
    return std::system(command.c_str()) == 0;
}

void FreeDosPc::pack(const TempFolder& folder, const fs::path& image) {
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

void FreeDosPc::unpack(const fs::path& image, const TempFolder& folder) {
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
    // An empty drive has nothing to copy, and mcopy says so.
    mtools("mcopy -s -m -n -i " + partition_of(image) + " '::/*' " + shell_quoted(folder.path()));
}

void FreeDosPc::keep_stopped_screen(const std::string& bytes) {
    TextScreen screen;
    for (std::size_t i = 0; i < screen.bytes.size() && i < bytes.size(); ++i) {
        screen.bytes[i] = static_cast<std::uint8_t>(bytes[i]);
    }
    stopped_screen_ = screen;
}

pid_t FreeDosPc::spawn(const std::vector<std::string>& arguments, const fs::path& log, int stdin_fd,
                       const std::vector<std::string>& settings) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& s : settings) envp.push_back(const_cast<char*>(s.c_str()));
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

bool FreeDosPc::run(const std::vector<std::string>& batch_lines) {
    const auto start = std::chrono::steady_clock::now();
    stopped_screen_.reset();
    std::vector<std::string> lines = batch_lines;
    lines.push_back("C:\\DOS\\QUIT.COM");
    drive_c_.write("RUN.BAT", batch_file({"set PATH=C:\\BIN", "set COMSPEC=C:\\DOS\\COMMAND.COM"}, lines));

    const fs::path disk_c = home_.path() / "C.img";
    const fs::path disk_d = home_.path() / "D.img";
    pack(drive_c_, disk_c);
    if (drive_d_ != nullptr) pack(*drive_d_, disk_d);
    const bool ended = boot(disk_c, drive_d_ != nullptr ? &disk_d : nullptr);
    unpack(disk_c, drive_c_);
    if (drive_d_ != nullptr) unpack(disk_d, *drive_d_);
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ended;
}

std::string FreeDosPc::diagnostics() const {
    std::string text = emulator_said() + "mtools said:\n" + file_bytes(home_.path() / "mtools.log");
    if (stopped_screen_) text += "the screen when the time limit stopped it:\n" + stopped_screen_->text();
    return text;
}

}  // namespace zum::test
