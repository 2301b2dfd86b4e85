// The emulated PC's interrupt vector table: at power-on every vector points at a
// handler of the BIOS's own; the program's handlers are callbacks that the table
// points at by an address in the ROM, and an interrupt that DOS or the hardware
// raises goes to whatever the table holds.
#pragma once

#include <cstdint>
#include <vector>

#include "hostpc/core/pc_memory.h"
#include "machine/machine.h"

namespace zum::hostpc {

class InterruptVectors {
public:
    explicit InterruptVectors(PcMemory& memory);

    // Every vector at the BIOS's own handler.
    void power_on();
    // The address the program writes into the table for one of its handlers.
    FarPtr handler_address(HandlerFn handler, void* context);
    // Calls the handler at that address, as a far call would.
    void chain(FarPtr handler, Regs& regs);
    // Raises an interrupt as the hardware or DOS does: through the vector table.
    void raise(std::uint8_t vector, Regs& regs);
    // Whether the vector table entry is one of the BIOS's own handlers.
    bool is_bios_handler(std::uint8_t vector) const;

private:
    struct Callback {
        HandlerFn fn;
        void* context;
    };
    PcMemory& memory_;
    std::vector<Callback> callbacks_;
};

}  // namespace zum::hostpc
