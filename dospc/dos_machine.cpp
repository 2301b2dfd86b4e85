// The DOS machine's C++ side: the Machine interface over real INT instructions,
// flat real-mode memory, the ports and the coprocessor (the instructions themselves
// are in interrupts.S), and the table of the run time's handlers that the entry
// points of interrupts.S call.
#include "dospc/dos_machine.h"

#include <cstddef>

namespace {

// The handlers that the vector table reaches through the entry points of
// interrupts.S: an entry point's slot number picks its handler and context.
struct HandlerSlot {
    zum::HandlerFn handler;
    void* context;
};

constexpr int kSlots = 16;
constexpr std::uint16_t kStubSize = 5;

// The entry points are fixed code, so the table they read is the one record of the
// machine that is not in the DosMachine object.
HandlerSlot g_handler_slots[kSlots];

}  // namespace

extern "C" {
void dos_int86(unsigned vector, zum::Regs* regs);
void dos_chain(unsigned handler, zum::Regs* regs);
void dos_enter_unreal();
unsigned dos_fpu_probe();
void dos_fpu_init(unsigned control_word);
unsigned dos_fpu_status();
unsigned dos_fpu_control();
unsigned dos_fpu_last_opcode();
bool dos_push_sp_keeps_sp();
extern char dos_handler_stubs[];
extern char dos_iret_stub[];

// Called by the entry point of a slot with the interrupted code's registers.
void dos_handler_dispatch(unsigned slot, zum::Regs* regs) {
    const HandlerSlot& s = g_handler_slots[slot];
    if (s.handler != nullptr) s.handler(s.context, *regs);
}
}

namespace zum::dos {

static_assert(sizeof(Regs) == 20 && offsetof(Regs, carry) == 18, "interrupts.S reads this layout");

DosMachine::DosMachine(std::uint16_t program_seg)
    : program_seg_(program_seg), base_(std::uint32_t{program_seg} << 4), fpu_fitted_((dos_fpu_probe() & 0xFF) == 0) {}

void DosMachine::int86(std::uint8_t vector, Regs& regs) {
    // A child program may leave the data segments with their 64 KiB limits.
    const bool execution = vector == 0x21 && regs.ah() == 0x4B;
    dos_int86(vector, &regs);
    if (execution) dos_enter_unreal();
}

std::uint8_t* DosMachine::memory(FarPtr at) {
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(linear(at) - base_));
}

FarPtr DosMachine::far_address(const void* object) {
    const auto offset = reinterpret_cast<std::uintptr_t>(object);
    if (offset <= 0xFFFF) return FarPtr{program_seg_, static_cast<std::uint16_t>(offset)};
    const std::uint32_t at = base_ + offset;
    return FarPtr{static_cast<std::uint16_t>(at >> 4), static_cast<std::uint16_t>(at & 0x0F)};
}

std::uint8_t DosMachine::in(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void DosMachine::out(std::uint16_t port, std::uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

FarPtr DosMachine::handler_address(HandlerFn handler, void* context) {
    int slot = 0;
    while (slot < kSlots && g_handler_slots[slot].handler != nullptr &&
           (g_handler_slots[slot].handler != handler || g_handler_slots[slot].context != context)) {
        ++slot;
    }
    // Every slot holds another handler (the run time has six): an entry point that
    // returns at once does harm nowhere.
    if (slot == kSlots)
        return FarPtr{program_seg_, static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(dos_iret_stub))};
    g_handler_slots[slot] = HandlerSlot{handler, context};
    const auto stubs = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(dos_handler_stubs));
    return FarPtr{program_seg_, static_cast<std::uint16_t>(stubs + slot * kStubSize)};
}

void DosMachine::chain(FarPtr handler, std::uint8_t, Regs& regs) {
    dos_chain((unsigned{handler.seg} << 16) | handler.off, &regs);
}

void DosMachine::set_vector(std::uint8_t vector, FarPtr handler) {
    // One write of the whole vector, with interrupts off: an interrupt never finds a
    // vector of which one half is new.
    auto* slot = reinterpret_cast<volatile std::uint32_t*>(memory(FarPtr{0, static_cast<std::uint16_t>(vector * 4)}));
    const std::uint32_t value = (std::uint32_t{handler.seg} << 16) | handler.off;
    asm volatile("pushfl\n\tcli" ::: "memory");
    *slot = value;
    asm volatile("popfl" ::: "memory", "cc");
}

bool DosMachine::push_sp_keeps_sp() { return dos_push_sp_keeps_sp(); }

std::uint16_t DosMachine::fpu_probe_status() { return static_cast<std::uint16_t>(dos_fpu_probe()); }

void DosMachine::fpu_init(std::uint16_t control_word) {
    if (fpu_fitted_) dos_fpu_init(control_word);
}

std::uint16_t DosMachine::fpu_status() { return fpu_fitted_ ? static_cast<std::uint16_t>(dos_fpu_status()) : 0; }

std::uint16_t DosMachine::fpu_control() { return fpu_fitted_ ? static_cast<std::uint16_t>(dos_fpu_control()) : 0x037F; }

std::uint16_t DosMachine::fpu_last_opcode() {
    return fpu_fitted_ ? static_cast<std::uint16_t>(dos_fpu_last_opcode()) : 0;
}

}  // namespace zum::dos
