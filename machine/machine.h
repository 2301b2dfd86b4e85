// The PC as the program sees it. The driver and the run time reach DOS, the BIOS,
// memory and the ports through this interface and through nothing else, so the
// same code runs on the emulated PC of the host (hostpc/) and on a real PC as
// ZUM.COM (dospc/).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zum {

struct FarPtr {
    std::uint16_t seg;
    std::uint16_t off;
};

constexpr std::uint32_t linear(FarPtr p) { return (std::uint32_t{p.seg} << 4) + p.off; }

// The register image of a software interrupt, in and out.
struct Regs {
    std::uint16_t ax, bx, cx, dx, si, di, bp, ds, es;
    bool carry;

    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
    std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
    std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
    std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
    std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
    void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
    void set_bh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00FF) | (v << 8)); }
    void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
    void set_ch(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0x00FF) | (v << 8)); }
    void set_cl(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0xFF00) | v); }
    void set_dh(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0x00FF) | (v << 8)); }
    void set_dl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }
};

// A run-time interrupt handler. The PC calls it with the handler's context when the
// interrupt of the vector that points at it is raised; the registers are those of the
// interrupt (for INT 24h: AH, DI, BP:SI as DOS gives them, AL the answer).
using HandlerFn = void (*)(void* context, Regs& regs);

class Machine {
public:
    // INT n with the registers in and out.
    virtual void int86(std::uint8_t vector, Regs& regs) = 0;
    // Real-mode memory at a far address, valid to the end of its segment.
    virtual std::uint8_t* memory(FarPtr at) = 0;
    // An object of the program's own memory as a far address.
    virtual FarPtr far_address(const void* object) = 0;
    virtual std::uint8_t in(std::uint16_t port) = 0;
    virtual void out(std::uint16_t port, std::uint8_t value) = 0;
    // What the run time writes into the vector table for one of its handlers.
    virtual FarPtr handler_address(HandlerFn handler, void* context) = 0;
    // Passes an interrupt on to the handler that held its vector before (PUSHF and a
    // far call, as an interrupt handler chains).
    virtual void chain(FarPtr handler, std::uint8_t vector, Regs& regs) = 0;
    // Writes one entry of the interrupt vector table as a whole, so that no interrupt
    // finds a vector of which one half is new (a real PC writes it with interrupts off).
    virtual void set_vector(std::uint8_t vector, FarPtr handler) {
        std::uint8_t* slot = memory(FarPtr{0, static_cast<std::uint16_t>(vector * 4)});
        slot[0] = static_cast<std::uint8_t>(handler.off);
        slot[1] = static_cast<std::uint8_t>(handler.off >> 8);
        slot[2] = static_cast<std::uint8_t>(handler.seg);
        slot[3] = static_cast<std::uint8_t>(handler.seg >> 8);
    }

    // Processor facts that a DOS program finds with instructions.
    // PUSH SP then POP: true when the popped value equals SP (80286 and later).
    virtual bool push_sp_keeps_sp() = 0;
    // FNINIT then FNSTSW over a word holding FFFFh; the word afterwards.
    virtual std::uint16_t fpu_probe_status() = 0;
    // FNINIT and FLDCW with the control word.
    virtual void fpu_init(std::uint16_t control_word) = 0;
    // FNSTSW: the status word (exception flags in bits 0 to 5).
    virtual std::uint16_t fpu_status() = 0;
    // The control word in force.
    virtual std::uint16_t fpu_control() = 0;
    // The 11-bit opcode of the last instruction that the coprocessor ran (FNSTENV).
    virtual std::uint16_t fpu_last_opcode() = 0;
    // The stack pointer saved before, and loaded back with interrupts off after, a
    // call that a DOS may return from with another stack (program execution).
    virtual void save_stack() = 0;
    virtual void restore_stack() = 0;
    // The program waits for something that the hardware changes on its own (the
    // BIOS's tick count). A real PC lets the time pass; the emulated PC, whose clock
    // moves only when asked, goes on to its next tick at once.
    virtual void idle() = 0;

protected:
    ~Machine() = default;
};

}  // namespace zum
