#include "dos_call.h"

#include "runtime.h"

namespace zum {

namespace {

// Run-time error numbers for DOS error codes 0 to 18; 19 stands for every code
// from 19 up under DOS 2.
constexpr std::uint8_t kFromDos[20] = {51,  75, 53, 76, 67, 75, 51, 242, 7,  242,
                                       242, 51, 51, 51, 68, 68, 75, 74,  53, 70};

// Run-time error numbers for the critical-error codes 0 to 15.
constexpr std::uint8_t kFromCritical[16] = {70, 68, 71, 51, 72, 51, 72, 72, 72, 27, 72, 72, 57, 51, 51, 51};

}  // namespace

ErrorCode error_from_critical(std::uint16_t critical_code) {
    return critical_code < 16 ? kFromCritical[critical_code] : 51;
}

ErrorCode error_from_dos(Runtime& rt, std::uint16_t dos_code) {
    if (rt.facts.dos_major < 3) return kFromDos[dos_code < 19 ? dos_code : 19];
    Regs r{};
    r.ax = 0x5900;
    r.bx = 0;
    rt.pc->int86(0x21, r);
    const std::uint16_t code = r.ax;
    if (code > 33) return 75;
    if (code >= 32) return 70;
    if (code >= 19) return error_from_critical(static_cast<std::uint16_t>(code - 19));
    return kFromDos[code];
}

ErrorCode dos_outcome(Runtime& rt, const Regs& regs) {
    const std::uint16_t record = rt.dos.critical_error_record;
    if (record != 0) {
        rt.dos.critical_error_record = 0;
        return error_from_critical(static_cast<std::uint16_t>(record - 1));
    }
    if (regs.carry) return error_from_dos(rt, regs.ax);
    return 0;
}

ErrorCode dos_call(Runtime& rt, Regs& regs) {
    rt.dos.critical_error_record = 0;
    rt.pc->int86(0x21, regs);
    return dos_outcome(rt, regs);
}

void critical_error_handler(void* context, Regs& regs) {
    auto& rt = *static_cast<Runtime*>(context);
    rt.dos.critical_error_record = static_cast<std::uint16_t>((regs.di & 0x0F) + 1);
    rt.dos.critical_ax = regs.ax;
    rt.dos.critical_di = regs.di;
    rt.dos.critical_bp = regs.bp;
    rt.dos.critical_si = regs.si;
    regs.set_al(0);  // ignore: the DOS call returns and the service raises the error
}

}  // namespace zum
