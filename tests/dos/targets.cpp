// The table of targets and the machines it makes.
#include "tests/dos/targets.h"

#include <algorithm>
#include <iterator>
#include <string>

#ifdef ZUM_DOSBOX
#include "tests/dos/dosbox.h"
#endif

namespace zum::test {

namespace {

// One table row per target ties a test name to an emulator and its settings; the lookups, the list
// for parameterized tests and the two factories all work from it. Which rows are usable depends on
// the emulators compiled in, so a caller picks from the available targets before asking for a
// machine. The setup constant here merely fills the Bochs column of rows that run elsewhere.
constexpr BochsSetup kNoSetup = BochsSetup::pentium;

// Names become GoogleTest parameter names, so they must be unique and hold only letters, digits or
// underscores.
const TargetTraits kTargets[] = {
    {Target::host, "Host", Emulator::none, "", kNoSetup, "", 0, false},
    {Target::dosbox, "DosBox", Emulator::dosbox, "", kNoSetup, "", 0, false},
    {Target::freedos_486, "FreeDos486", Emulator::qemu, "486", kNoSetup, " ", kErrorDeviceFailure, false},
    {Target::freedos_pentium, "FreeDosPentium", Emulator::qemu, "pentium", kNoSetup, " ", kErrorDeviceFailure, false},
    {Target::freedos_qemu32, "FreeDosQemu32", Emulator::qemu, "qemu32", kNoSetup, " ", kErrorDeviceFailure, false},
    {Target::bochs_pentium, "BochsPentium", Emulator::bochs, "", BochsSetup::pentium, " ", kErrorNotReady, true},
    {Target::bochs_cirrus, "BochsCirrus", Emulator::bochs, "", BochsSetup::cirrus, " ", kErrorNotReady, true},
    {Target::bochs_seabios, "BochsSeaBios", Emulator::bochs, "", BochsSetup::seabios, " ", kErrorNotReady, true},
};

// An emulator left out of the build loses its case and falls to the default.
bool built_with(Emulator emulator) {
    switch (emulator) {
        case Emulator::none: return true;
#ifdef ZUM_DOSBOX
        case Emulator::dosbox: return true;
#endif
#ifdef ZUM_QEMU
        case Emulator::qemu: return true;
#endif
#ifdef ZUM_BOCHS
        case Emulator::bochs: return true;
#endif
        default: return false;
    }
}

}  // namespace

// The search result is dereferenced as found, so a new target needs its row in the table.
const TargetTraits& traits_of(Target target) {
    return *std::find_if(std::begin(kTargets), std::end(kTargets), [&](const auto& t) { return t.target == target; });
}

void PrintTo(Target target, std::ostream* os) { *os << traits_of(target).name; }

// Keeps table order. With only ZUM_QEMU defined, (true, false) gives four targets: the host and
// the three QEMU rows.
std::vector<Target> available_targets(bool with_host, bool freedos_only) {
    std::vector<Target> targets;
    for (const TargetTraits& t : kTargets) {
        if (t.target == Target::host && !with_host) continue;
        if (freedos_only && !is_freedos(t.target)) continue;
        if (built_with(t.emulator)) targets.push_back(t.target);
    }
    return targets;
}

// On false, target keeps its old value; an unknown name and one not built in look alike.
bool target_named(const std::string& name, Target& target) {
    for (const TargetTraits& t : kTargets) {
        if (name == t.name && built_with(t.emulator)) {
            target = t.target;
            return true;
        }
    }
    return false;
}

// The machine keeps d as a pointer, so that folder must outlive it.
std::unique_ptr<FreeDosPc> make_freedos_pc(Target target, const TempFolder& c, const TempFolder* d, bool empty_floppy_b,
                                           int time_limit_seconds) {
    const TargetTraits& t = traits_of(target);
#ifdef ZUM_QEMU
    if (t.emulator == Emulator::qemu) {
        return std::make_unique<Qemu>(c, QemuSettings{d, t.cpu, empty_floppy_b, time_limit_seconds});
    }
#endif
#ifdef ZUM_BOCHS
    if (t.emulator == Emulator::bochs) {
        return std::make_unique<Bochs>(c, BochsSettings{d, t.bochs_setup, empty_floppy_b, time_limit_seconds});
    }
#endif
    (void)t;
    (void)c;
    (void)d;
    (void)empty_floppy_b;
    (void)time_limit_seconds;
    // Reached for the host, DOSBox, or an emulator not compiled in.
    return nullptr;
}

std::unique_ptr<DosPc> make_dos_pc(Target target, const TempFolder& c, const TempFolder* d) {
#ifdef ZUM_DOSBOX
    if (target == Target::dosbox) return std::make_unique<DosBox>(c, DosBoxSettings{d});
#endif
    return make_freedos_pc(target, c, d, false, 60);
}

}  // namespace zum::test
