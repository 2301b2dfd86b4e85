// FreeDOS under Bochs as a DOS machine of the tests (the floppy, the disks and the
// batch file as in freedos.h). Bochs, unlike QEMU's default and DOSBox, enforces
// the limits of the segments in real mode as a real processor does. It runs
// headless through its SDL display on SDL's dummy video driver; the batch file ends
// it through Bochs's shutdown port. Its debugger keeps the text screen when the
// time limit stops it, and a processor error ends it at once.
#pragma once

#include <string>
#include <vector>

#include "tests/dos/freedos.h"

namespace zum::test {

// The PCs that Bochs is set up as.
enum class BochsSetup {
    pentium,  // Bochs's oldest processor model, its own BIOS, the LGPL VGA BIOS on the ISA VGA
    cirrus,   // a recent processor model, the Cirrus adapter on the PCI bus with its VGA BIOS
    seabios,  // Bochs's default processor, SeaBIOS with its own VGA BIOS on the PCI VGA
};

struct BochsSettings {
    const TempFolder* drive_d = nullptr;
    BochsSetup setup = BochsSetup::pentium;
    bool empty_floppy_b = false;  // a drive B: with no diskette in it
    int time_limit_seconds = 60;
};

class Bochs : public FreeDosPc {
public:
    explicit Bochs(const TempFolder& drive_c, BochsSettings settings = {});
    std::string fatal_message() const override;

private:
    bool boot(const std::filesystem::path& disk_c, const std::filesystem::path* disk_d) override;
    std::string emulator_said() const override;
    std::string configuration(const std::filesystem::path& disk_c, const std::filesystem::path* disk_d) const;
    void stop_with_screen(pid_t pid, int commands);

    BochsSettings settings_;
    bool log_cut_ = false;  // the log grew past its bound and the machine was ended
};

}  // namespace zum::test
