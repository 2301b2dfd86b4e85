// The targets of the DOS tests: the host's emulated PC, ZUM.COM under DOSBox, and
// ZUM.COM on a real DOS kernel, FreeDOS, under QEMU on three processors and under
// Bochs in three set-ups. One table, kTargets, says where a target differs for a
// reason of its own, and says it once.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "runtime/error_codes.h"
#include "tests/dos/bochs.h"
#include "tests/dos/dos_pc.h"
#include "tests/dos/freedos.h"
#include "tests/dos/qemu.h"

namespace zum::test {

enum class Target {
    host,
    dosbox,
    freedos_486,
    freedos_pentium,
    freedos_qemu32,
    bochs_pentium,
    bochs_cirrus,
    bochs_seabios,
};

enum class Emulator { none, dosbox, qemu, bochs };

struct TargetTraits {
    Target target;
    const char* name;  // in the tests' names
    Emulator emulator;
    const char* cpu;         // QEMU's -cpu
    BochsSetup bochs_setup;  // for Bochs
    // What follows the archive name in the archiver's command tail: FreeCOM keeps
    // the blank before "<", DOSBox's interpreter drops it. (The host runs no DOS
    // archiver: its check is the interpreter's whole tail.)
    const char* tail_after_name;
    // The report of a run whose archive folder is on an empty floppy drive B:, 0
    // where no critical error comes (DOSBox never raises INT 24h). The BIOS's
    // status picks FreeDOS's critical error: QEMU's floppy controller reports a
    // failure (status 20h), which the kernel calls a general failure (0Ch, error
    // 57); Bochs's times out as a real PC's empty drive does (status 80h), which is
    // "drive not ready" (02h, error 71).
    ErrorCode empty_floppy_error;
    // The processor checks every access against its segment's limit in real mode,
    // as a real one does: Bochs. QEMU's default and DOSBox do not, so only here a
    // program that loses its 4 GiB limits fails.
    bool enforces_segment_limits;
};

const TargetTraits& traits_of(Target target);
inline bool is_freedos(Target target) {
    return traits_of(target).emulator == Emulator::qemu || traits_of(target).emulator == Emulator::bochs;
}
void PrintTo(Target target, std::ostream* os);

// The targets this build can run: with or without the host; all of them, or only
// those that boot FreeDOS.
std::vector<Target> available_targets(bool with_host, bool freedos_only = false);
// The target of a name of kTargets; false when this build has no such target.
bool target_named(const std::string& name, Target& target);

// The machine of a target, with drive C and, where given, drive D.
std::unique_ptr<DosPc> make_dos_pc(Target target, const TempFolder& c, const TempFolder* d = nullptr);
// A FreeDOS machine of a target, with a drive B: that holds no diskette where asked.
std::unique_ptr<FreeDosPc> make_freedos_pc(Target target, const TempFolder& c, const TempFolder* d, bool empty_floppy_b,
                                           int time_limit_seconds);

}  // namespace zum::test
