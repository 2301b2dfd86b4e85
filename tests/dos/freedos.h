// FreeDOS under QEMU as a DOS machine of the tests: a real DOS kernel and its own
// command interpreter (FreeCOM), booted headless from a copy of the FreeDOS boot
// floppy. Drives C and D are hard disks, each a partitioned FAT16 image packed
// from its folder with mtools before the run and unpacked into it afterwards, so
// that the readers of dos_pc.h see what they see under DOSBox. The batch file ends
// the machine through QEMU's isa-debug-exit port.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/dos/dos_pc.h"

namespace zum::test {

struct FreeDosSettings {
    const TempFolder* drive_d = nullptr;
    std::string cpu = "486";      // QEMU's -cpu: 486, pentium, qemu32 ...
    bool empty_floppy_b = false;  // a drive B: with no diskette in it
    int time_limit_seconds = 60;
};

class FreeDos : public DosPc {
public:
    explicit FreeDos(const TempFolder& drive_c, FreeDosSettings settings = {});
    bool run(const std::vector<std::string>& batch_lines) override;
    std::string diagnostics() const override;
    // The text screen read from the machine's memory when the time limit stopped
    // it (a prompt waiting for a key, a hang); empty when the batch file ended it.
    const std::optional<TextScreen>& stopped_screen() const { return stopped_screen_; }
    // How long the last run took, from packing the drives to unpacking them.
    double seconds() const { return seconds_; }

private:
    void pack(const TempFolder& folder, const std::filesystem::path& image);
    void unpack(const std::filesystem::path& image, const TempFolder& folder);
    int run_qemu(const std::vector<std::string>& arguments);
    bool mtools(const std::string& arguments);

    FreeDosSettings settings_;
    TempFolder home_;  // the floppy, the disk images, the logs
    std::optional<TextScreen> stopped_screen_;
    double seconds_ = 0;
};

}  // namespace zum::test
