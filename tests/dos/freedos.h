// FreeDOS as a DOS machine of the tests: a real DOS kernel and its own command
// interpreter (FreeCOM), booted headless from a copy of the FreeDOS boot floppy on
// an emulated PC: QEMU (qemu.h) or Bochs (bochs.h). Drives C and D are hard
// disks, each a partitioned FAT16 image packed from its folder with mtools before
// the run and unpacked into it afterwards, so that the readers of dos_pc.h see what
// they see under DOSBox. The batch file ends the machine through a port of the
// emulator's own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/dos/dos_pc.h"

namespace zum::test {

// The geometry both emulators give a hard disk image of this size, so that the
// partition table's cylinder, head and sector fields agree with what the BIOS
// reports and the kernel takes the partition as it is: 66 cylinders of 16 heads
// and 63 sectors a track are 34 MB.
struct DiskGeometry {
    std::uint32_t cylinders, heads, sectors_per_track;
};
inline constexpr DiskGeometry kHardDisk{66, 16, 63};

// FreeDOS on any emulated PC: the floppy, the disks, the batch file, the time.
class FreeDosPc : public DosPc {
public:
    bool run(const std::vector<std::string>& batch_lines) override;
    std::string diagnostics() const override;
    // The text screen read from the machine's memory when the time limit stopped
    // it (a prompt waiting for a key, a hang); empty when the batch file ended it.
    const std::optional<TextScreen>& stopped_screen() const { return stopped_screen_; }
    // How long the last run took, from packing the drives to unpacking them.
    double seconds() const { return seconds_; }
    // The message the emulator ended with when something inside the machine ended
    // it (a processor error, a panic), empty when the batch file or the time limit
    // did.
    virtual std::string fatal_message() const = 0;

protected:
    // quit_program: the bytes of C:\DOS\QUIT.COM, the last line of every batch file,
    // which ends the machine.
    FreeDosPc(const TempFolder& drive_c, const TempFolder* drive_d, const std::string& quit_program);
    // Boots the floppy with the disk C (and D where there is one) and waits for the
    // machine's end; true when QUIT.COM ended it. Called with the disks packed.
    virtual bool boot(const std::filesystem::path& disk_c, const std::filesystem::path* disk_d) = 0;
    // What the emulator said, for a failure's message.
    virtual std::string emulator_said() const = 0;

    const TempFolder& home() const { return home_; }  // the floppy, the disk images, the logs
    std::filesystem::path floppy() const;
    // Keeps the 4,000 bytes of the text buffer that a stopped machine left.
    void keep_stopped_screen(const std::string& bytes);
    // Starts an emulator with standard input from stdin_fd (-1: /dev/null) and its
    // output appended to the log, with the variables of settings added to the
    // environment; gives its process id, or -1.
    static pid_t spawn(const std::vector<std::string>& arguments, const std::filesystem::path& log, int stdin_fd = -1,
                       const std::vector<std::string>& settings = {});

private:
    void pack(const TempFolder& folder, const std::filesystem::path& image);
    void unpack(const std::filesystem::path& image, const TempFolder& folder);
    bool mtools(const std::string& arguments);

    const TempFolder* drive_d_;
    TempFolder home_;
    std::optional<TextScreen> stopped_screen_;
    double seconds_ = 0;
};

}  // namespace zum::test
