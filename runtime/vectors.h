// The interrupt vectors the run time takes over for the length of the run, and its
// handlers on them: division fault, coprocessor exception, overflow, keyboard and
// the floating-point vectors. The critical-error handler is the DOS-call
// service's (dos_call.h); it is installed and given back with the others.
#pragma once

#include <cstdint>

#include "runtime/types.h"

namespace zum {

// The vectors the run time takes over, and what each held before.
struct VectorSave {
    static constexpr int count = 16;
    std::uint8_t vector[count];
    // While ours are installed: what the table held before; otherwise ours.
    FarPtr held[count];
    bool installed;
};

// What the vector table holds for the vector.
FarPtr vectors_read(Runtime& rt, std::uint8_t vector);
// Installs the run time's handlers, saving what the table held; at start-up.
void vectors_install(Runtime& rt);
// Gives the saved vectors back, all of them, if ours are installed.
void vectors_give_back(Runtime& rt);
// Which vectors an exchange takes: all of them (at start-up and at the end), or all
// but the critical-error vector, which stays the run time's around a child so that
// a critical error during the child's run is still answered by it.
enum class VectorSet : std::uint8_t { all, all_but_critical_error };

// Exchanges the saved vectors with the table's: installs ours or gives theirs back.
void vectors_exchange(Runtime& rt, VectorSet set);

}  // namespace zum
