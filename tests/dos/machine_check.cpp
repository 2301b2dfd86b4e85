// MCHECK.COM: the DOS machine on its own, before any of the program. It answers on
// standard output with one line per check, "name ok" or "name FAIL", which the
// DOSBox tests read; the screen checks leave their cells in the text buffer. It is
// linked with the DOS machine of dospc/ and nothing of the program.
#include <cstdint>

#include "dospc/dos_machine.h"

extern "C" {
extern std::uint16_t dos_program_seg;
}

namespace {

using zum::FarPtr;
using zum::Regs;

void print(zum::Machine& pc, const char* text) {
    char line[64];
    int n = 0;
    while (text[n] != 0 && n < 60) {
        line[n] = text[n];
        ++n;
    }
    line[n] = '$';
    const FarPtr at = pc.far_address(line);
    Regs r{};
    r.ax = 0x0900;
    r.ds = at.seg;
    r.dx = at.off;
    pc.int86(0x21, r);
}

void print_hex(zum::Machine& pc, std::uint16_t value) {
    char digits[6] = {' ', 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) digits[4 - i] = "0123456789ABCDEF"[(value >> (i * 4)) & 0xF];
    print(pc, digits);
}

void report(zum::Machine& pc, const char* name, bool ok) {
    print(pc, name);
    print(pc, ok ? " ok\r\n" : " FAIL\r\n");
}

// A handler: adds BX to AX, sets DI, and counts its calls in its context.
void adding_handler(void* context, Regs& regs) {
    ++*static_cast<int*>(context);
    regs.ax = static_cast<std::uint16_t>(regs.ax + regs.bx);
    regs.di = 0x1234;
}

}  // namespace

extern "C" [[noreturn]] void zum_dos_main() {
    zum::dos::DosMachine pc(dos_program_seg);
    const std::uint16_t psp = dos_program_seg;

    // The program segment prefix begins with INT 20h, and DS is its segment.
    const std::uint8_t* prefix = pc.memory(FarPtr{psp, 0});
    report(pc, "psp", prefix[0] == 0xCD && prefix[1] == 0x20);

    int local = 0;
    const FarPtr own = pc.far_address(&local);
    report(pc, "far_address", own.seg == psp && pc.memory(own) == reinterpret_cast<std::uint8_t*>(&local));

    // Memory below the program (the BIOS data area) and far above it (the text buffer).
    Regs mode{};
    mode.ax = 0x0F00;
    pc.int86(0x10, mode);
    const std::uint8_t* bios_columns = pc.memory(FarPtr{0x40, 0x4A});
    report(pc, "bios_data", bios_columns[0] == mode.ah());
    std::uint8_t* text = pc.memory(FarPtr{0xB800, 0});
    const char mark[] = "MACHINE";
    for (int i = 0; i < 7; ++i) {
        text[i * 2] = static_cast<std::uint8_t>(mark[i]);
        text[i * 2 + 1] = 0x1E;
    }
    Regs cell{};
    cell.ax = 0x0200;  // cursor to row 0, column 3, then read the cell there
    cell.dx = 0x0003;
    pc.int86(0x10, cell);
    Regs read{};
    read.ax = 0x0800;
    pc.int86(0x10, read);
    report(pc, "text_buffer", read.al() == 'H' && read.ah() == 0x1E);

    // DOS's carry: a file that does not exist.
    const char missing[] = "NOSUCH.FIL";
    const FarPtr name = pc.far_address(missing);
    Regs open{};
    open.ax = 0x3D00;
    open.ds = name.seg;
    open.dx = name.off;
    pc.int86(0x21, open);
    report(pc, "carry", open.carry && open.ax == 2);
    // A function that reports nothing in the carry flag leaves it as it was given.
    Regs drive_set{};
    drive_set.ax = 0x1900;
    drive_set.carry = true;
    pc.int86(0x21, drive_set);
    Regs drive_clear{};
    drive_clear.ax = 0x1900;
    pc.int86(0x21, drive_clear);
    report(pc, "carry_in", drive_set.carry && !drive_clear.carry && drive_set.al() == drive_clear.al());

    // A handler of ours on a free vector, called through INT and through a chain.
    int calls = 0;
    const FarPtr entry = pc.handler_address(adding_handler, &calls);
    const std::uint8_t* slot = pc.memory(FarPtr{0, 0x60 * 4});
    const FarPtr before{static_cast<std::uint16_t>(slot[2] | slot[3] << 8),
                        static_cast<std::uint16_t>(slot[0] | slot[1] << 8)};
    pc.set_vector(0x60, entry);
    report(pc, "set_vector", (slot[0] | slot[1] << 8) == entry.off && (slot[2] | slot[3] << 8) == entry.seg);
    Regs r{};
    r.ax = 40;
    r.bx = 2;
    r.cx = 0xC0DE;
    pc.int86(0x60, r);
    report(pc, "handler", calls == 1 && r.ax == 42 && r.di == 0x1234 && r.cx == 0xC0DE);
    Regs c{};
    c.ax = 1;
    c.bx = 1;
    c.si = 0x5151;
    pc.chain(entry, 0x60, c);
    report(pc, "chain", calls == 2 && c.ax == 2 && c.di == 0x1234 && c.si == 0x5151);
    report(pc, "same_entry", pc.handler_address(adding_handler, &calls).off == entry.off);

    // The program's block grows as far as DOS lets it: refused with the largest size,
    // which is then granted.
    Regs probe{};
    probe.ax = 0x4A00;
    probe.es = psp;
    probe.bx = 0xFFFF;
    pc.int86(0x21, probe);
    Regs grow{};
    grow.ax = 0x4A00;
    grow.es = psp;
    grow.bx = probe.bx;
    pc.int86(0x21, grow);
    print(pc, "block");
    print_hex(pc, psp);
    print_hex(pc, probe.bx);
    print_hex(pc, probe.ax);
    report(pc, "", probe.carry && !grow.carry && probe.bx > 0x1000);

    // An interrupt that comes while another stack is in use, as DOS calls INT 24h on
    // its own: the entry point moves to the program's stack and comes back.
    std::uint32_t sum = 40;
    std::uint32_t di = 0;
    const auto foreign = static_cast<std::uint16_t>(psp + 0x1000);
    asm volatile(
        "movw %%ss, %%si\n\t"
        "movl %%esp, %%ecx\n\t"
        "movw %%dx, %%ss\n\t"
        "movl $0xFFF0, %%esp\n\t"
        "int $0x60\n\t"
        "movw %%si, %%ss\n\t"
        "movl %%ecx, %%esp"
        : "+a"(sum), "+D"(di)
        : "b"(2), "d"(foreign)
        : "ecx", "esi", "memory", "cc");
    report(pc, "foreign_stack", calls == 3 && sum == 42 && di == 0x1234);
    pc.set_vector(0x60, before);

    // A child program: the block shrunk to the program, C:\BIN\PKZIP.EXE run with a
    // tail, and everything as it was afterwards: the stack (a local kept across the
    // call), the flat segments (the text buffer written again), the registers.
    Regs shrink{};
    shrink.ax = 0x4A00;
    shrink.es = psp;
    shrink.bx = 0x1000;
    pc.int86(0x21, shrink);
    const char child[] = "C:\\BIN\\PKZIP.EXE";
    std::uint8_t tail[] = {7, ' ', 'M', 'C', 'H', 'E', 'C', 'K', '\r', 0};
    const FarPtr tail_at = pc.far_address(tail);
    std::uint16_t block[7] = {0, tail_at.off, tail_at.seg, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const FarPtr path = pc.far_address(child);
    const FarPtr block_at = pc.far_address(block);
    volatile std::uint32_t canary = 0x600DF00D;
    pc.save_stack();
    Regs exec{};
    exec.ax = 0x4B00;
    exec.ds = path.seg;
    exec.dx = path.off;
    exec.es = block_at.seg;
    exec.bx = block_at.off;
    pc.int86(0x21, exec);
    pc.restore_stack();
    text[14] = 'X';
    text[15] = 0x1E;
    Regs after{};
    after.ax = 0x0200;
    after.dx = 0x0007;
    pc.int86(0x10, after);
    Regs cell_after{};
    cell_after.ax = 0x0800;
    pc.int86(0x10, cell_after);
    report(pc, "exec", !exec.carry && canary == 0x600DF00D && cell_after.al() == 'X');

    report(pc, "push_sp", pc.push_sp_keeps_sp());
    // Bit 6 and bits 13 to 15 of the control word are reserved: the 80387 and later
    // (and Bochs) read bit 6 as 1.
    pc.fpu_init(0x1332);
    report(pc, "fpu_control", (pc.fpu_control() & 0x1F3F) == 0x1332);

    Regs end{};
    end.ax = 0x4C00;
    pc.int86(0x21, end);
    for (;;) {}
}
