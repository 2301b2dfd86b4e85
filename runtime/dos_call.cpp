// The one road to DOS: each call with its critical-error record cleared first,
// and the two tables that turn DOS's error codes and critical-error codes into
// run-time error numbers; the run time's critical-error handler.
#include "runtime/dos_call.h"

#include "runtime/runtime.h"

namespace zum {

namespace {

// Run-time error numbers for DOS error codes 0 to 18; 19 stands for every code
// from 19 up under DOS 2.
constexpr std::uint8_t kFromDos[20] = {
    kErrorUnclassified,  // 0: no error code
    kErrorNoAccess,      // 1: function number not valid
    kErrorFileNotFound,  // 2: file not found
    kErrorPathNotFound,  // 3: path not found
    kErrorNoHandle,      // 4: too many open files
    kErrorNoAccess,      // 5: access denied
    kErrorUnclassified,  // 6: handle not valid
    kErrorMemoryBlocks,  // 7: memory control blocks destroyed
    kErrorOutOfMemory,   // 8: not enough memory
    kErrorMemoryBlocks,  // 9: memory block address not valid
    kErrorMemoryBlocks,  // 10: environment not valid
    kErrorUnclassified,  // 11: format not valid
    kErrorUnclassified,  // 12: access code not valid
    kErrorUnclassified,  // 13: data not valid
    kErrorNoSuchDrive,   // 14: reserved code
    kErrorNoSuchDrive,   // 15: drive not valid
    kErrorNoAccess,      // 16: removal of the current directory
    kErrorOtherDevice,   // 17: not the same device
    kErrorFileNotFound,  // 18: no more files
    kErrorProtected,     // 19 and up under DOS 2
};

// Run-time error numbers for the critical-error codes 0 to 15.
constexpr std::uint8_t kFromCritical[16] = {
    kErrorProtected,      // 0: disk write-protected
    kErrorNoSuchDrive,    // 1: unit not recognised
    kErrorNotReady,       // 2: drive not ready
    kErrorUnclassified,   // 3: command not recognised
    kErrorMediumFault,    // 4: data error
    kErrorUnclassified,   // 5: bad request length
    kErrorMediumFault,    // 6: seek error
    kErrorMediumFault,    // 7: media type not recognised
    kErrorMediumFault,    // 8: sector not found
    kErrorNoPaper,        // 9: printer out of paper
    kErrorMediumFault,    // 10: write fault
    kErrorMediumFault,    // 11: read fault
    kErrorDeviceFailure,  // 12: general failure
    kErrorUnclassified,   // 13 to 15: any other
    kErrorUnclassified,  kErrorUnclassified,
};

}  // namespace

ErrorCode error_from_critical(std::uint16_t critical_code) {
    return critical_code < 16 ? kFromCritical[critical_code] : kErrorUnclassified;
}

ErrorCode error_from_dos(Runtime& rt, std::uint16_t dos_code) {
    if (rt.facts.dos_major < 3) return kFromDos[dos_code < 19 ? dos_code : 19];
    Regs r{};
    r.ax = 0x5900;
    r.bx = 0;
    rt.pc->int86(0x21, r);
    const std::uint16_t code = r.ax;
    if (code > 33) return kErrorNoAccess;
    if (code >= 32) return kErrorProtected;  // a sharing or lock violation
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
