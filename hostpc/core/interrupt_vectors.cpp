// The interrupt vector table and the program's handlers behind it.
#include "hostpc/core/interrupt_vectors.h"

#include "hostpc/core/memory_map.h"

namespace zum::hostpc {

namespace {

// What DOS's own critical-error handler would ask the user; this PC answers "fail"
// instead, so that no prompt is ever waited for.
constexpr std::uint8_t kCriticalFail = 3;

}  // namespace

InterruptVectors::InterruptVectors(PcMemory& memory) : memory_(memory) {}

void InterruptVectors::power_on() {
    for (int v = 0; v < 256; ++v) {
        memory_.write16(static_cast<std::uint32_t>(v * 4), static_cast<std::uint16_t>(kBiosHandlerOff + v));
        memory_.write16(static_cast<std::uint32_t>(v * 4 + 2), kRomSeg);
    }
}

bool InterruptVectors::is_bios_handler(std::uint8_t vector) const {
    return memory_.read16(vector * 4u + 2) == kRomSeg && memory_.read16(vector * 4u) >= kBiosHandlerOff &&
           memory_.read16(vector * 4u) < kCallbackOff;
}

FarPtr InterruptVectors::handler_address(HandlerFn handler, void* context) {
    std::size_t i = 0;
    for (; i < callbacks_.size(); ++i) {
        if (callbacks_[i].fn == handler && callbacks_[i].context == context) break;
    }
    if (i == callbacks_.size()) callbacks_.push_back(Callback{handler, context});
    return FarPtr{kRomSeg, static_cast<std::uint16_t>(kCallbackOff + 4 * i)};
}

void InterruptVectors::chain(FarPtr handler, Regs& regs) {
    if (handler.seg == kRomSeg && handler.off >= kCallbackOff && handler.off < kCallbackLimit) {
        const std::size_t i = (handler.off - kCallbackOff) / 4u;
        if (i < callbacks_.size()) callbacks_[i].fn(callbacks_[i].context, regs);
    }
    // A BIOS handler: the keyboard's and the non-maskable interrupt's defaults have
    // nothing to do on this PC.
}

void InterruptVectors::raise(std::uint8_t vector, Regs& regs) {
    if (is_bios_handler(vector)) {
        if (vector == 0x24) regs.set_al(kCriticalFail);
        return;
    }
    chain(FarPtr{memory_.read16(vector * 4u + 2), memory_.read16(vector * 4u)}, regs);
}

}  // namespace zum::hostpc
