// A PC that does nothing, so that the driver and the run time link on their own:
// any use of the heap, exceptions, RTTI or a library function fails the link. The
// routines the compiler calls come from dospc/compiler_support.cpp, as in the
// DOS executable.
#include <cstddef>
#include <new>

#include "driver/batch.h"

namespace {

unsigned char g_memory[0x10000];
alignas(16) unsigned char g_program[sizeof(zum::Program)];

class StubMachine final : public zum::Machine {
public:
    void int86(std::uint8_t, zum::Regs&) override {}
    std::uint8_t* memory(zum::FarPtr at) override { return g_memory + (at.off & 0x7FFF); }
    zum::FarPtr far_address(const void*) override { return zum::FarPtr{0, 0}; }
    std::uint8_t in(std::uint16_t) override { return 0; }
    void out(std::uint16_t, std::uint8_t) override {}
    zum::FarPtr handler_address(zum::HandlerFn, void*) override { return zum::FarPtr{0, 0}; }
    void chain(zum::FarPtr, std::uint8_t, zum::Regs&) override {}
    bool push_sp_keeps_sp() override { return true; }
    std::uint16_t fpu_probe_status() override { return 0xFFFF; }
    void fpu_init(std::uint16_t) override {}
    std::uint16_t fpu_status() override { return 0; }
    std::uint16_t fpu_control() override { return 0; }
    std::uint16_t fpu_last_opcode() override { return 0; }
    void save_stack() override {}
    void restore_stack() override {}
    void idle() override {}
};

}  // namespace

extern "C" [[noreturn]] void freestanding_start() {
    StubMachine pc;
    zum::program_main(pc, g_program, zum::ProgramImage{0x1000, 0x2000});
    for (;;) {}
}
