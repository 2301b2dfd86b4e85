#include "errors.h"

#include "bytes.h"
#include "runtime.h"

namespace zum {

namespace {

constexpr std::uint16_t kControlRun = 0x1332;
constexpr ErrorCode kOverflow = 6;
constexpr ErrorCode kDivision = 11;
constexpr ErrorCode kFirstInternal = 241;

// The vectors the run time takes over, in the order of the saved table.
constexpr std::uint8_t kTakenVectors[VectorSave::count] = {0x00, 0x02, 0x04, 0x09, 0x24, 0x34, 0x35, 0x36,
                                                           0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E};

FarPtr read_vector(Runtime& rt, std::uint8_t vector) {
    const std::uint8_t* slot = rt.pc->memory(FarPtr{0, static_cast<std::uint16_t>(vector * 4)});
    return FarPtr{read_le16(slot + 2), read_le16(slot)};
}

void write_vector(Runtime& rt, std::uint8_t vector, FarPtr handler) { rt.pc->set_vector(vector, handler); }

int saved_index(std::uint8_t vector) {
    for (int i = 0; i < VectorSave::count; ++i) {
        if (kTakenVectors[i] == vector) return i;
    }
    return -1;
}

FarPtr held_before(Runtime& rt, std::uint8_t vector) { return rt.vectors.held[saved_index(vector)]; }

void division_handler(void* context, Regs&) { raise_error(*static_cast<Runtime*>(context), kDivision); }

void overflow_handler(void* context, Regs&) { raise_error(*static_cast<Runtime*>(context), kOverflow); }

void keyboard_handler(void* context, Regs& regs) {
    auto& rt = *static_cast<Runtime*>(context);
    rt.pc->chain(held_before(rt, 0x09), 0x09, regs);
}

// The number an invalid operation stands for, by the instruction that raised it:
// a store to an integer, a division, or anything else.
ErrorCode invalid_operation_error(std::uint16_t opcode) {
    const unsigned escape = (opcode >> 8) & 7;  // D8h to DFh, less D8h
    const unsigned reg = (opcode >> 3) & 7;
    const bool memory_operand = ((opcode >> 6) & 3) != 3;
    const bool fist = reg == 2 || reg == 3;  // FIST, FISTP
    const bool integer_store = memory_operand && ((escape == 3 && fist) || (escape == 7 && (fist || reg == 7)));
    if (integer_store) return kOverflow;
    const bool division = (escape & 1) == 0 && (reg == 6 || reg == 7);  // FDIV, FDIVR, FIDIV, FIDIVR
    return division ? kDivision : ErrorCode{5};
}

void coprocessor_handler(void* context, Regs& regs) {
    auto& rt = *static_cast<Runtime*>(context);
    const std::uint16_t unmasked = static_cast<std::uint16_t>(rt.pc->fpu_status() & ~rt.pc->fpu_control());
    const bool invalid = unmasked & 0x01, zero_divide = unmasked & 0x04, overflow = unmasked & 0x08;
    if (!invalid && !zero_divide && !overflow) {
        rt.pc->chain(held_before(rt, 0x02), 0x02, regs);
        return;
    }
    if (rt.error.pending_error == 0) {
        ErrorCode e = kDivision;
        if (!zero_divide) e = overflow ? kOverflow : invalid_operation_error(rt.pc->fpu_last_opcode());
        rt.error.pending_error = e;
    }
    rt.pc->fpu_init(kControlRun);
}

// The floating-point instructions of the driver would arrive here; it has none.
void float_handler(void*, Regs&) {}

HandlerFn handler_for(std::uint8_t vector) {
    switch (vector) {
        case 0x00: return division_handler;
        case 0x02: return coprocessor_handler;
        case 0x04: return overflow_handler;
        case 0x09: return keyboard_handler;
        case 0x24: return critical_error_handler;
        default: return float_handler;
    }
}

void install_handlers(Runtime& rt) {
    for (int i = 0; i < VectorSave::count; ++i) {
        rt.vectors.vector[i] = kTakenVectors[i];
        rt.vectors.held[i] = rt.pc->handler_address(handler_for(kTakenVectors[i]), &rt);
    }
    rt.vectors.installed = false;
    vectors_exchange(rt, true);
}

void give_vectors_back(Runtime& rt) {
    if (rt.vectors.installed) vectors_exchange(rt, true);
}

// A refusal at start-up: the message on DOS's standard output, the vectors back,
// the end through function 00h.
[[noreturn]] void refuse(Runtime& rt, const char* message) {
    std::uint16_t n = 0;
    for (; message[n] != 0; ++n) rt.scratch.bytes[n] = static_cast<std::uint8_t>(message[n]);
    rt.scratch.bytes[n] = '$';
    const FarPtr text = rt.pc->far_address(rt.scratch.bytes);
    Regs r{};
    r.ax = 0x0900;
    r.ds = text.seg;
    r.dx = text.off;
    rt.pc->int86(0x21, r);
    give_vectors_back(rt);
    Regs end{};
    end.ax = 0x0000;
    end.cx = rt.facts.psp_seg;  // function 00h takes the program segment prefix in CS
    rt.pc->int86(0x21, end);
    for (;;) {}
}

bool decide_coprocessor(Runtime& rt, EnvOption option) {
    if (option == EnvOption::yes) return true;
    if (option == EnvOption::no) return false;
    if (!rt.facts.cpu_286) return (rt.pc->fpu_probe_status() & 0xFF) == 0;
    Regs r{};
    rt.pc->int86(0x11, r);
    return (r.ax & 0x0002) != 0;
}

void note_machine(Runtime& rt, Machine& pc, ProgramImage image) {
    rt.pc = &pc;
    rt.facts.psp_seg = image.psp_seg;
    rt.facts.data_end_seg = image.data_end_seg;
    rt.facts.env_seg = read_le16(pc.memory(FarPtr{image.psp_seg, 0x2C}));
    rt.facts.timer_vector = read_vector(rt, 0x08);
}

void write_number(Runtime& rt, std::uint32_t value) {
    std::uint8_t text[11];
    screen_write(rt, text, decimal_text(value, false, text));
}

void write_text(Runtime& rt, const char* text) {
    std::uint16_t n = 0;
    while (text[n] != 0) ++n;
    screen_write(rt, reinterpret_cast<const std::uint8_t*>(text), n);
}

[[noreturn]] void exit_to_dos(Runtime& rt) {
    Regs r{};
    r.ax = static_cast<std::uint16_t>(0x4C00 | (rt.error.exit_code & 0xFF));
    rt.pc->int86(0x21, r);
    for (;;) {}
}

}  // namespace

void vectors_exchange(Runtime& rt, bool with_critical_error) {
    for (int i = 0; i < VectorSave::count; ++i) {
        const std::uint8_t vector = rt.vectors.vector[i];
        if (vector == 0x24 && !with_critical_error) continue;
        const FarPtr in_table = read_vector(rt, vector);
        write_vector(rt, vector, rt.vectors.held[i]);
        rt.vectors.held[i] = in_table;
    }
    if (with_critical_error) rt.vectors.installed = !rt.vectors.installed;
}

void timer_to_standard(Runtime& rt) {
    const std::uint16_t start = read_le16(rt.pc->memory(FarPtr{0x40, 0x6C}));
    while (read_le16(rt.pc->memory(FarPtr{0x40, 0x6C})) == start) rt.pc->idle();
    rt.pc->out(0x61, static_cast<std::uint8_t>(rt.pc->in(0x61) & ~0x03));
    rt.pc->out(0x43, 0x36);  // channel 0, low byte then high byte, mode 3, binary
    rt.pc->out(0x40, 0);
    rt.pc->out(0x40, 0);
    write_vector(rt, 0x08, rt.facts.timer_vector);
    rt.facts.timer_standard = true;
}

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
    note_machine(rt, pc, image);
    const EnvOption coprocessor_option = env_option(rt, "87");
    Regs version{};
    version.ax = 0x3000;
    pc.int86(0x21, version);
    rt.facts.dos_major = version.al();
    rt.facts.dos_minor = version.ah();
    rt.facts.cpu_286 = pc.push_sp_keeps_sp();
    rt.facts.fpu_used = decide_coprocessor(rt, coprocessor_option);
    if (rt.facts.fpu_used) pc.fpu_init(kControlRun);
    display_identify_adapter(rt);
    install_handlers(rt);

    if (rt.facts.dos_major < 2) refuse(rt, "Requires DOS 2/3.XX");
    const std::uint16_t block_end = memory_grow(rt);
    const std::uint32_t needed = std::uint32_t{image.data_end_seg} + StringSpace::area_paragraphs;
    if (block_end < needed) refuse(rt, "Program too big");
    // The program needs no coprocessor, so "No 8087" is never the answer.
    if (!rt.facts.cpu_286) refuse(rt, "No 80286/80386");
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
    give_vectors_back(rt);
    exit_to_dos(rt);
}

void raise_error(Runtime& rt, ErrorCode error) {
    if (rt.error.handling) {
        // An error while the report is made: end without a second report.
        give_vectors_back(rt);
        exit_to_dos(rt);
    }
    rt.error.handling = true;
    rt.pc->fpu_init(kControlRun);
    if (rt.error.pending_error != 0) {
        error = rt.error.pending_error;
        rt.error.pending_error = 0;
    }
    rt.error.reported = error;
    if (error < kFirstInternal) {
        rt.error.location_module = 0;
        rt.error.location_position = rt.error.call_site;
    }
    display_finish(rt);
    rt.screen.attribute = 0x07;
    screen_end_line(rt);
    write_text(rt, "Error");
    write_number(rt, error);
    const std::uint32_t location = (std::uint32_t{rt.error.location_module} << 16) | rt.error.location_position;
    if (location != 0) {
        write_text(rt, " at pgm-ctr:");
        write_number(rt, location);
    }
    program_end(rt);
}

std::int16_t add_checked(Runtime& rt, std::int16_t a, std::int16_t b) {
    const std::int32_t sum = std::int32_t{a} + b;
    if (sum > 32767 || sum < -32768) {
        // The processor's overflow check: INT 04h, answered by the run time's handler.
        Regs r{};
        rt.pc->int86(0x04, r);
    }
    return static_cast<std::int16_t>(sum);
}

}  // namespace zum
