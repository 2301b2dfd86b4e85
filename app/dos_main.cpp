// main() of ZUM.COM, the program on a real PC under DOS, beside the host's main.cpp:
// dospc/start.S has checked the processor, set the stack, zeroed the data and run the
// static constructors; here the DOS machine is made and the program runs as on the
// host. Only the DOS build compiles it (dospc/CMakeLists.txt).
#include <cstdint>

#include "dospc/dos_machine.h"
#include "driver/batch.h"

extern "C" {
extern std::uint16_t dos_program_seg;
extern char __image_paragraphs[];  // a linker symbol: its address is its value
}

namespace {

alignas(16) unsigned char g_program[sizeof(zum::Program)];

}  // namespace

extern "C" [[noreturn]] void zum_dos_main() {
    const std::uint16_t psp = dos_program_seg;
    const auto paragraphs = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(__image_paragraphs));
    zum::dos::DosMachine pc(psp);
    zum::program_main(pc, g_program, zum::ProgramImage{psp, static_cast<std::uint16_t>(psp + paragraphs)});
    for (;;) {}
}
