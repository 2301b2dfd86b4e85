// The vectors the run time takes over and its handlers on them. Installing and
// giving back are one exchange of the saved table with the vector table, so a
// second exchange restores the first state.
#include "runtime/vectors.h"

#include "runtime/byte_copies.h"
#include "runtime/runtime.h"

namespace zum {

namespace {

// The vectors the run time takes over, in the order of the saved table.
constexpr std::uint8_t kTakenVectors[VectorSave::count] = {0x00, 0x02, 0x04, 0x09, 0x24, 0x34, 0x35, 0x36,
                                                           0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E};

// The vector's place in the saved table.
int saved_index(std::uint8_t vector) {
    for (int i = 0; i < VectorSave::count; ++i) {
        if (kTakenVectors[i] == vector) return i;
    }
    return -1;
}

// The handler that held the vector before ours, while ours is installed.
FarPtr held_before(Runtime& rt, std::uint8_t vector) { return rt.vectors.held[saved_index(vector)]; }

// INT 00h: a division fault.
void division_handler(void* context, Regs&) { raise_error(*static_cast<Runtime*>(context), kErrorDivision); }

// INT 04h: the overflow check after an addition that overflowed.
void overflow_handler(void* context, Regs&) { raise_error(*static_cast<Runtime*>(context), kErrorOverflow); }

// INT 09h: every keystroke goes on to the handler before.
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
    if (integer_store) return kErrorOverflow;
    const bool division = (escape & 1) == 0 && (reg == 6 || reg == 7);  // FDIV, FDIVR, FIDIV, FIDIVR
    return division ? kErrorDivision : kErrorArgument;
}

// INT 02h: a coprocessor exception becomes the pending error, unless one is
// pending already; any other non-maskable interrupt goes on to the handler before.
void coprocessor_handler(void* context, Regs& regs) {
    auto& rt = *static_cast<Runtime*>(context);
    const std::uint16_t unmasked = static_cast<std::uint16_t>(rt.pc->fpu_status() & ~rt.pc->fpu_control());
    const bool invalid = unmasked & 0x01, zero_divide = unmasked & 0x04, overflow = unmasked & 0x08;
    if (!invalid && !zero_divide && !overflow) {
        rt.pc->chain(held_before(rt, 0x02), 0x02, regs);
        return;
    }
    if (rt.error.pending_error == 0) {
        ErrorCode e = kErrorDivision;
        if (!zero_divide) e = overflow ? kErrorOverflow : invalid_operation_error(rt.pc->fpu_last_opcode());
        rt.error.pending_error = e;
    }
    rt.pc->fpu_init(kFpuControlRun);
}

// The floating-point instructions of the driver would arrive here; it has none.
void float_handler(void*, Regs&) {}

// The run time's handler for a vector it takes over.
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

}  // namespace

FarPtr vectors_read(Runtime& rt, std::uint8_t vector) {
    const std::uint8_t* slot = rt.pc->memory(FarPtr{0, static_cast<std::uint16_t>(vector * 4)});
    return FarPtr{read_le16(slot + 2), read_le16(slot)};
}

void vectors_install(Runtime& rt) {
    for (int i = 0; i < VectorSave::count; ++i) {
        rt.vectors.vector[i] = kTakenVectors[i];
        rt.vectors.held[i] = rt.pc->handler_address(handler_for(kTakenVectors[i]), &rt);
    }
    rt.vectors.installed = false;
    vectors_exchange(rt, VectorSet::all);
}

void vectors_give_back(Runtime& rt) {
    if (rt.vectors.installed) vectors_exchange(rt, VectorSet::all);
}

void vectors_exchange(Runtime& rt, VectorSet set) {
    const bool with_critical_error = set == VectorSet::all;
    for (int i = 0; i < VectorSave::count; ++i) {
        const std::uint8_t vector = rt.vectors.vector[i];
        if (vector == 0x24 && !with_critical_error) continue;
        const FarPtr in_table = vectors_read(rt, vector);
        rt.pc->set_vector(vector, rt.vectors.held[i]);
        rt.vectors.held[i] = in_table;
    }
    if (with_critical_error) rt.vectors.installed = !rt.vectors.installed;
}

}  // namespace zum
