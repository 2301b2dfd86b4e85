// The PC as the program sees it on a real PC under DOS: real INT instructions,
// real-mode memory through flat data segments, the ports, and the entry points of
// the run time's interrupt handlers.
//
// Memory: the program is a .COM; CS, DS, ES and SS name its one segment, and DS, ES
// and SS carry a 4 GiB limit (start.S enters that "flat real mode"). A pointer of the
// compiled code is a 32-bit offset from the segment's base, so seg:off of any real
// address is the pointer (seg * 16 + off) - (DS * 16), wrapping below the program.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace zum::dos {

class DosMachine final : public Machine {
public:
    explicit DosMachine(std::uint16_t program_seg);

    void int86(std::uint8_t vector, Regs& regs) override;
    std::uint8_t* memory(FarPtr at) override;
    FarPtr far_address(const void* object) override;
    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    FarPtr handler_address(HandlerFn handler, void* context) override;
    void chain(FarPtr handler, std::uint8_t vector, Regs& regs) override;
    void set_vector(std::uint8_t vector, FarPtr handler) override;
    bool push_sp_keeps_sp() override;
    std::uint16_t fpu_probe_status() override;
    void fpu_init(std::uint16_t control_word) override;
    std::uint16_t fpu_status() override;
    std::uint16_t fpu_control() override;
    std::uint16_t fpu_last_opcode() override;
    // Every INT that this machine issues keeps the stack and all 32-bit registers
    // (dos_int86), so the program-execution call needs nothing more.
    void save_stack() override {}
    void restore_stack() override {}
    // The timer interrupt moves the tick count while the program spins.
    void idle() override {}

private:
    std::uint16_t program_seg_;
    std::uint32_t base_;  // the program segment's linear address
    bool fpu_fitted_;
};

}  // namespace zum::dos
