// The program's start and end: the start-up that takes stock of the machine and
// may refuse to run, program_start and program_end.
//
// The whole run, in order:
//  1. DOS starts the program; its entry (the DOS machine's or the host's main)
//     calls program_main (driver/batch.cpp) with the program's own data area.
//  2. program_main builds the run-time state there and calls program_run, the
//     start-up: it notes the machine and the program image, reads the option
//     "87", asks DOS for its version, finds the processor class, decides on the
//     coprocessor, identifies the display adapter (display_identify_adapter) and
//     installs the run time's handlers (vectors_install). Then it checks DOS's
//     version, the memory and the processor; a failed check writes its message
//     through DOS function 09h, gives the vectors back and ends through function
//     00h, before anything has touched the screen. Otherwise the string space is
//     laid out, display_start takes over the display, and the batch run begins.
//  3. The batch run's first call is program_start: the error state, the driver's
//     variables and the string space cleared, the timer in its standard state.
//  4. The batch run calls the services; a service that fails calls raise_error
//     (errors.h), which writes the report line and goes on with program_end.
//  5. program_end, the batch run's last call or the report's end: the files
//     closed, the display given back, the vectors given back, and the exit
//     through DOS function 4Ch with the return code 0.
#pragma once

#include <cstdint>

#include "runtime/types.h"

namespace zum {

// Facts of the machine and of the program's memory, taken at start.
struct MachineFacts {
    std::uint16_t psp_seg;
    std::uint16_t env_seg;
    std::uint16_t data_end_seg;  // the first paragraph past the program's own data
    std::uint8_t dos_major;
    std::uint8_t dos_minor;
    bool cpu_286;
    bool fpu_used;
    bool timer_standard;  // the timer and speaker are in their standard state
    FarPtr timer_vector;  // INT 08h as found at start
};

// Where the program lies in memory, as DOS loaded it.
struct ProgramImage {
    std::uint16_t psp_seg;
    std::uint16_t data_end_seg;
};

// The coprocessor's control word while the program runs, and while a child
// program runs (every exception masked).
inline constexpr std::uint16_t kFpuControlRun = 0x1332;
inline constexpr std::uint16_t kFpuControlChild = 0x133F;

// The start-up, then main(rt, context): steps 2 to 5 above.
void program_run(Runtime& rt, Machine& pc, ProgramImage image, void (*main)(Runtime&, void*), void* context);
// The batch run's first call: the run-time state in its initial condition.
void program_start(Runtime& rt);
// The normal end: files closed, display and vectors given back, the exit.
[[noreturn]] void program_end(Runtime& rt);
// The exit through DOS function 4Ch with the low byte of the exit code.
[[noreturn]] void program_exit(Runtime& rt);

// Puts the system timer and the speaker into their standard state.
void timer_to_standard(Runtime& rt);
// Grows the program's memory block as far as DOS grows it; gives its end.
std::uint16_t memory_grow(Runtime& rt);

}  // namespace zum
