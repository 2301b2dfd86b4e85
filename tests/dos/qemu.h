// FreeDOS under QEMU as a DOS machine of the tests (the floppy, the disks and the
// batch file as in freedos.h): QEMU's emulated PC, headless, ended through QEMU's
// isa-debug-exit port.
#pragma once

#include <string>
#include <vector>

#include "tests/dos/freedos.h"

namespace zum::test {

struct QemuSettings {
    const TempFolder* drive_d = nullptr;
    std::string cpu = "486";      // QEMU's -cpu: 486, pentium, qemu32 ...
    bool empty_floppy_b = false;  // a drive B: with no diskette in it
    int time_limit_seconds = 60;
};

class Qemu : public FreeDosPc {
public:
    explicit Qemu(const TempFolder& drive_c, QemuSettings settings = {});
    // QEMU ends a machine of its own accord for nothing the tests meet.
    std::string fatal_message() const override { return ""; }

private:
    bool boot(const std::filesystem::path& disk_c, const std::filesystem::path* disk_d) override;
    std::string emulator_said() const override;
    int run_qemu(const std::vector<std::string>& arguments);

    QemuSettings settings_;
};

}  // namespace zum::test
