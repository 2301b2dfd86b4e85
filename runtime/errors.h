// The start of the program, its run-time errors and its end.
#pragma once

#include <cstdint>

#include "types.h"

namespace zum {

struct ErrorState {
    std::uint16_t pending_error;
    std::uint16_t location_module;
    std::uint16_t location_position;
    // The position of the driver's call in progress; becomes the location of an
    // error raised inside it.
    std::uint16_t call_site;
    std::uint16_t exit_code;
    std::uint16_t reported;  // the number of the error being reported, once one is
    bool handling;
};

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

// The vectors the run time takes over, and what each held before.
struct VectorSave {
    static constexpr int count = 16;
    std::uint8_t vector[count];
    // While ours are installed: what the table held before; otherwise ours.
    FarPtr held[count];
    bool installed;
};

// Where the program lies in memory, as DOS loaded it.
struct ProgramImage {
    std::uint16_t psp_seg;
    std::uint16_t data_end_seg;
};

// The start routine: the start-up of the machine, then main, which begins with
// program_start and ends with program_end.
void program_run(Runtime& rt, Machine& pc, ProgramImage image, void (*main)(Runtime&, void*), void* context);

void program_start(Runtime& rt);
[[noreturn]] void program_end(Runtime& rt);
[[noreturn]] void raise_error(Runtime& rt, ErrorCode error);

// A signed 16-bit addition of the driver followed by the overflow check.
std::int16_t add_checked(Runtime& rt, std::int16_t a, std::int16_t b);

// Exchanges the saved vectors with the table's: installs ours or gives theirs back.
// The critical-error vector takes part only when asked.
void vectors_exchange(Runtime& rt, bool with_critical_error);
// Puts the system timer and the speaker into their standard state.
void timer_to_standard(Runtime& rt);
// Grows the program's memory block as far as DOS grows it; gives its end.
std::uint16_t memory_grow(Runtime& rt);

}  // namespace zum
