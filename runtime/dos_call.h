// The road from the services to DOS for every call whose failure becomes a
// run-time error, and the conversion of DOS's failures into error numbers. The
// calls whose answer is no failure (the version, device information and raw mode,
// the keyboard, the memory block, the start-up's message and the end) go to DOS
// directly; the child's execution is judged by dos_outcome, since the stack must
// be kept around it.
#pragma once

#include <cstdint>

#include "runtime/types.h"

namespace zum {

struct DosCallState {
    // 0: none; otherwise the critical-error code (0 to 15) plus 1.
    std::uint16_t critical_error_record;
    // What DOS told the handler of the failing drive or device (AX, DI, BP:SI).
    std::uint16_t critical_ax, critical_di, critical_bp, critical_si;
};

// Issues INT 21h with the registers. Gives 0 on success (the registers hold DOS's
// results), otherwise the converted error number, which the caller raises.
ErrorCode dos_call(Runtime& rt, Regs& regs);
// The outcome of a call already made, judged by the same rule.
ErrorCode dos_outcome(Runtime& rt, const Regs& regs);
ErrorCode error_from_dos(Runtime& rt, std::uint16_t dos_code);
ErrorCode error_from_critical(std::uint16_t critical_code);

// The run time's INT 24h handler; its context is the Runtime.
void critical_error_handler(void* context, Regs& regs);

}  // namespace zum
