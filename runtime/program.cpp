// The program's start and end: the start-up with its checks and refusals,
// program_start, program_end and the exit. program.h tells the whole sequence.
#include "runtime/program.h"

#include "runtime/byte_copies.h"
#include "runtime/runtime.h"

namespace zum {

namespace {

// A refusal at start-up: the message on DOS's standard output, the vectors back,
// the end through function 00h.
[[noreturn]] void refuse(Runtime& rt, const char* message) {
    std::uint16_t n = 0;
    for (; message[n] != 0; ++n) rt.scratch.bytes[n] = static_cast<std::uint8_t>(message[n]);
    rt.error.refused = true;
    rt.error.ending_length = 0;
    error_note_ending(rt, rt.scratch.bytes, n);
    rt.scratch.bytes[n] = '$';
    const FarPtr text = rt.pc->far_address(rt.scratch.bytes);
    Regs r{};
    r.ax = 0x0900;
    r.ds = text.seg;
    r.dx = text.off;
    rt.pc->int86(0x21, r);
    vectors_give_back(rt);
    Regs end{};
    end.ax = 0x0000;
    end.cx = rt.facts.psp_seg;  // function 00h takes the program segment prefix in CS
    rt.pc->int86(0x21, end);
    for (;;) {}
}

// "87" decides when it is given; otherwise the coprocessor's own answer on an
// earlier processor, the BIOS equipment word on an 80286 or later.
bool decide_coprocessor(Runtime& rt, EnvOption option) {
    if (option == EnvOption::yes) return true;
    if (option == EnvOption::no) return false;
    if (!rt.facts.cpu_286) return (rt.pc->fpu_probe_status() & 0xFF) == 0;
    Regs r{};
    rt.pc->int86(0x11, r);
    return (r.ax & 0x0002) != 0;
}

// The machine, where the program lies, its environment and the timer vector found.
void note_machine(Runtime& rt, Machine& pc, ProgramImage image) {
    rt.pc = &pc;
    rt.facts.psp_seg = image.psp_seg;
    rt.facts.data_end_seg = image.data_end_seg;
    rt.facts.env_seg = read_le16(pc.memory(FarPtr{image.psp_seg, 0x2C}));
    rt.facts.timer_vector = vectors_read(rt, 0x08);
}

// DOS function 30h: the major version in AL, the minor in AH.
void note_dos_version(Runtime& rt) {
    Regs version{};
    version.ax = 0x3000;
    rt.pc->int86(0x21, version);
    rt.facts.dos_major = version.al();
    rt.facts.dos_minor = version.ah();
}

// The start-up before its checks: the machine's facts, the handlers in place.
void take_stock(Runtime& rt, Machine& pc, ProgramImage image) {
    note_machine(rt, pc, image);
    const EnvOption coprocessor_option = env_option(rt, "87");
    note_dos_version(rt);
    rt.facts.cpu_286 = pc.push_sp_keeps_sp();
    rt.facts.fpu_used = decide_coprocessor(rt, coprocessor_option);
    if (rt.facts.fpu_used) pc.fpu_init(kFpuControlRun);
    display_identify_adapter(rt);
    vectors_install(rt);
}

// The checks in their order; the first that fails refuses the run. Gives the end
// of the memory block, grown as far as DOS grows it.
std::uint16_t check_requirements(Runtime& rt, ProgramImage image) {
    if (rt.facts.dos_major < 2) refuse(rt, "Requires DOS 2/3.XX");
    const std::uint16_t block_end = memory_grow(rt);
    const std::uint32_t needed = std::uint32_t{image.data_end_seg} + StringSpace::area_paragraphs;
    if (block_end < needed) refuse(rt, "Program too big");
    // The program needs no coprocessor, so "No 8087" is never the answer.
    if (!rt.facts.cpu_286) refuse(rt, "No 80286/80386");
    return block_end;
}

}  // namespace

void timer_to_standard(Runtime& rt) {
    const std::uint16_t start = read_le16(rt.pc->memory(FarPtr{0x40, 0x6C}));
    while (read_le16(rt.pc->memory(FarPtr{0x40, 0x6C})) == start) rt.pc->idle();
    rt.pc->out(0x61, static_cast<std::uint8_t>(rt.pc->in(0x61) & ~0x03));
    rt.pc->out(0x43, 0x36);  // channel 0, low byte then high byte, mode 3, binary
    rt.pc->out(0x40, 0);
    rt.pc->out(0x40, 0);
    rt.pc->set_vector(0x08, rt.facts.timer_vector);
    rt.facts.timer_standard = true;
}

// DOS refuses FFFFh paragraphs and answers the largest size; the second call
// takes that.
std::uint16_t memory_grow(Runtime& rt) {
    Regs probe{};
    probe.ax = 0x4A00;
    probe.es = rt.facts.psp_seg;
    probe.bx = 0xFFFF;
    rt.pc->int86(0x21, probe);
    Regs grow{};
    grow.ax = 0x4A00;
    grow.es = rt.facts.psp_seg;
    grow.bx = probe.bx;
    rt.pc->int86(0x21, grow);
    const std::uint32_t end = std::uint32_t{rt.facts.psp_seg} + probe.bx;
    return static_cast<std::uint16_t>(end > 0xFFFF ? 0xFFFF : end);
}

void program_run(Runtime& rt, Machine& pc, ProgramImage image, void (*main)(Runtime&, void*), void* context) {
    take_stock(rt, pc, image);
    const std::uint16_t block_end = check_requirements(rt, image);
    str_space_init(rt, image.data_end_seg, block_end);
    display_start(rt);
    main(rt, context);
}

void program_start(Runtime& rt) {
    rt.error.pending_error = 0;
    rt.error.location_module = 0;
    rt.error.location_position = 0;
    rt.error.handling = false;
    if (rt.variables.base != nullptr) fill_bytes(rt.variables.base, 0, rt.variables.size);
    str_space_empty(rt);
    rt.error.exit_code = 0;
    timer_to_standard(rt);
}

void program_end(Runtime& rt) {
    file_close_all(rt);
    display_finish(rt);
    vectors_give_back(rt);
    program_exit(rt);
}

void program_exit(Runtime& rt) {
    Regs r{};
    r.ax = static_cast<std::uint16_t>(0x4C00 | (rt.error.exit_code & 0xFF));
    rt.pc->int86(0x21, r);
    for (;;) {}
}

}  // namespace zum
