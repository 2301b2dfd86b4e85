// The emulated PC: its memory, vector table and BIOS data area, the Machine
// interface (interrupts handed to DOS and the video BIOS, the ports, the processor's
// and coprocessor's answers), and the loader that runs the program.
#include "hostpc/core/host_pc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "hostpc/core/memory_map.h"
#include "machine/bytes.h"

namespace zum::hostpc {

namespace {

constexpr std::uint16_t kFpuStatusAfterInit = 0x0000;
// The BIOS counts 1,193,182 / 65,536 ticks a second from midnight, and starts again
// after 24 hours.
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

// The tick count of the host's clock: the PC is switched on at the host's time of day.
std::uint32_t ticks_of_host_clock() {
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<std::uint32_t>((now % 86400000) * 1193182 / 65536 / 1000);
}

std::uint16_t paragraphs_for(std::size_t bytes) { return static_cast<std::uint16_t>((bytes + 15) / 16); }

std::uint8_t* zeroed_memory() {
    auto* memory = static_cast<std::uint8_t*>(std::calloc(kMemoryWithWrap, 1));
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

HostPc::HostPc(PcSettings settings)
    : settings_(std::move(settings)),
      memory_(zeroed_memory()),
      memory_top_seg_(settings_.memory_top_seg),
      dos_(std::make_unique<DosKernel>(*this)),
      video_(std::make_unique<VideoBios>(*this)),
      display_(std::make_unique<TerminalDisplay>(*this)) {
    build_vector_table();
    build_bios_data();
    set_ticks(ticks_of_host_clock());
    video_->power_on();
    display_->power_on();
    std::memcpy(linear_memory((kRomSeg << 4) + 0xFFEA), settings_.compaq_rom ? "COMPAQ" : "IBM PC", 6);
}

HostPc::~HostPc() = default;

std::uint16_t HostPc::read16(std::uint32_t address) const { return read_le16(memory_.get() + address); }

void HostPc::write16(std::uint32_t address, std::uint16_t value) { write_le16(memory_.get() + address, value); }

std::string HostPc::read_string(FarPtr at, std::size_t limit, std::uint8_t terminator) const {
    const std::uint32_t start = linear(at);
    const std::uint8_t* from = memory_.get() + start;
    const std::size_t most = std::min<std::size_t>(limit, kMemoryWithWrap - start);
    std::size_t length = 0;
    while (length < most && from[length] != terminator) ++length;
    return std::string(reinterpret_cast<const char*>(from), length);
}

std::string HostPc::read_bytes(FarPtr at, std::size_t count) const {
    const std::uint32_t start = linear(at);
    const std::size_t length = std::min<std::size_t>(count, kMemoryWithWrap - start);
    return std::string(reinterpret_cast<const char*>(memory_.get() + start), length);
}

void HostPc::build_vector_table() {
    for (int v = 0; v < 256; ++v) {
        write16(static_cast<std::uint32_t>(v * 4), static_cast<std::uint16_t>(kBiosHandlerOff + v));
        write16(static_cast<std::uint32_t>(v * 4 + 2), kRomSeg);
    }
}

void HostPc::build_bios_data() {
    const std::uint32_t bda = kBiosDataSeg << 4;
    const bool mono = settings_.adapter == Adapter::mda || settings_.adapter == Adapter::hercules;
    // Equipment: a coprocessor in bit 1; the start-up video in bits 4 and 5.
    std::uint16_t equipment = 0x0001 | (mono ? 0x0030 : 0x0020);
    if (settings_.coprocessor) equipment |= 0x0002;
    write16(bda + kBdaEquipment, equipment);
    write16(bda + 0x13, static_cast<std::uint16_t>(memory_top_seg_ / 64));  // KiB
}

bool HostPc::is_bios_handler(std::uint8_t vector) const {
    return read16(vector * 4u + 2) == kRomSeg && read16(vector * 4u) >= kBiosHandlerOff &&
           read16(vector * 4u) < kCallbackOff;
}

void HostPc::set_ticks(std::uint32_t ticks) {
    ticks_ = ticks % kTicksPerDay;
    const std::uint32_t at = (kBiosDataSeg << 4) + kBdaTicks;
    write16(at, static_cast<std::uint16_t>(ticks_));
    write16(at + 2, static_cast<std::uint16_t>(ticks_ >> 16));
}

void HostPc::idle() { set_ticks(ticks_ + 1); }

std::uint8_t* HostPc::memory(FarPtr at) { return memory_.get() + linear(at); }

FarPtr HostPc::far_address(const void* object) {
    const auto* p = static_cast<const std::uint8_t*>(object);
    if (p < memory_.get() || p >= memory_.get() + kMemorySize) {
        std::fprintf(stderr, "zum: internal error: an object outside the PC's memory was handed to DOS\n");
        std::abort();
    }
    const auto address = static_cast<std::uint32_t>(p - memory_.get());
    return FarPtr{static_cast<std::uint16_t>(address >> 4), static_cast<std::uint16_t>(address & 0xF)};
}

std::uint8_t HostPc::in(std::uint16_t port) {
    switch (port) {
        case 0x61: return 0x30;  // speaker off, timer gate off
        default: return video_->port_in(port);
    }
}

void HostPc::out(std::uint16_t port, std::uint8_t value) {
    if (port == 0x61 || (port >= 0x40 && port <= 0x43)) {
        processor_.port_writes.emplace_back(port, value);
        return;
    }
    video_->port_out(port, value);
}

FarPtr HostPc::handler_address(HandlerFn handler, void* context) {
    std::size_t i = 0;
    for (; i < callbacks_.size(); ++i) {
        if (callbacks_[i].fn == handler && callbacks_[i].context == context) break;
    }
    if (i == callbacks_.size()) callbacks_.push_back(Callback{handler, context});
    return FarPtr{kRomSeg, static_cast<std::uint16_t>(kCallbackOff + 4 * i)};
}

void HostPc::chain(FarPtr handler, std::uint8_t vector, Regs& regs) {
    if (handler.seg == kRomSeg && handler.off >= kCallbackOff && handler.off < kCallbackLimit) {
        const std::size_t i = (handler.off - kCallbackOff) / 4u;
        if (i < callbacks_.size()) callbacks_[i].fn(callbacks_[i].context, regs);
        return;
    }
    // A BIOS handler: the keyboard's and the non-maskable interrupt's defaults
    // have nothing to do on this PC.
    (void)vector;
}

void HostPc::raise(std::uint8_t vector, Regs& regs) {
    const FarPtr handler{read16(vector * 4u + 2), read16(vector * 4u)};
    if (is_bios_handler(vector)) {
        // DOS's own critical-error handler would ask the user; this PC answers
        // "fail" instead, so no prompt is ever waited for.
        if (vector == 0x24) regs.set_al(static_cast<std::uint8_t>(CriticalAnswer::fail));
        return;
    }
    chain(handler, vector, regs);
}

void HostPc::int86(std::uint8_t vector, Regs& regs) {
    display_->refresh();
    switch (vector) {
        case 0x21: dos_->int21(regs); return;
        case 0x10: video_->int10(regs); return;
        case 0x11: regs.ax = read16((kBiosDataSeg << 4) + kBdaEquipment); return;
        default: raise(vector, regs); return;
    }
}

bool HostPc::push_sp_keeps_sp() { return settings_.cpu >= Cpu::i80286; }

std::uint16_t HostPc::fpu_probe_status() {
    // Without a coprocessor the store does not happen and the word keeps FFFFh.
    return settings_.coprocessor ? kFpuStatusAfterInit : 0xFFFF;
}

void HostPc::fpu_init(std::uint16_t control_word) {
    processor_.fpu_inits.push_back(control_word);
    fpu_control_ = control_word;
    fpu_status_ = 0;
}

std::uint16_t HostPc::fpu_status() { return fpu_status_; }
std::uint16_t HostPc::fpu_control() { return fpu_control_; }
std::uint16_t HostPc::fpu_last_opcode() { return fpu_opcode_; }

void HostPc::set_fpu_exception(std::uint16_t status, std::uint16_t last_opcode) {
    fpu_status_ = status;
    fpu_opcode_ = last_opcode;
}

void HostPc::save_stack() { ++processor_.stack_saves; }
void HostPc::restore_stack() { ++processor_.stack_restores; }

std::uint16_t HostPc::build_environment() {
    std::uint32_t at = std::uint32_t{kEnvironmentSeg} << 4;
    const std::uint32_t limit = at + std::uint32_t{kEnvironmentMaxParagraphs} * 16 - 64;
    // The interpreter's entry always gets its room: host entries that do not fit
    // are the ones left out, never the one the program needs to run its archiver.
    const auto is_comspec = [](const std::string& entry) { return entry.rfind("COMSPEC=", 0) == 0; };
    std::uint32_t reserved = 0;
    for (const auto& entry : settings_.environment) {
        if (is_comspec(entry)) {
            if (at + entry.size() + 1 < limit) reserved = static_cast<std::uint32_t>(entry.size()) + 1;
            break;
        }
    }
    bool comspec_written = false;
    for (const auto& entry : settings_.environment) {
        const bool interpreter = is_comspec(entry) && !comspec_written;
        const std::uint32_t room_kept = interpreter || comspec_written ? 0 : reserved;
        if (entry.empty() || at + entry.size() + 1 + room_kept >= limit) continue;
        std::memcpy(linear_memory(at), entry.data(), entry.size());
        at += static_cast<std::uint32_t>(entry.size());
        memory_[at++] = 0;
        if (interpreter) comspec_written = true;
    }
    memory_[at++] = 0;
    // DOS 3 and later put the program's own path behind the block.
    if (settings_.dos_major >= 3) {
        write16(at, 1);
        at += 2;
        const char path[] = "C:\\ZUM.EXE";
        std::memcpy(linear_memory(at), path, sizeof path);
        at += sizeof path;
    }
    return paragraphs_for(at - (std::uint32_t{kEnvironmentSeg} << 4));
}

void HostPc::build_psp(std::uint16_t psp_seg, std::uint16_t env_seg) {
    const std::uint32_t psp = std::uint32_t{psp_seg} << 4;
    memory_[psp] = 0xCD;  // INT 20h
    memory_[psp + 1] = 0x20;
    write16(psp + 2, memory_top_seg_);
    write16(psp + 0x2C, env_seg);
    memory_[psp + 0x80] = 0;  // an empty command tail
    memory_[psp + 0x81] = 0x0D;
}

int HostPc::run_program(std::size_t data_size, const ProgramEntry& entry) {
    const std::uint16_t env_paragraphs = build_environment();
    psp_seg_ = static_cast<std::uint16_t>(kEnvironmentSeg + env_paragraphs + 1);
    build_psp(psp_seg_, kEnvironmentSeg);
    const auto data_seg = static_cast<std::uint16_t>(psp_seg_ + kPspParagraphs);
    const auto data_end_seg = static_cast<std::uint16_t>(data_seg + paragraphs_for(data_size));
    // DOS gives a program all the memory there is; it may give some back.
    dos_->set_block(psp_seg_, static_cast<std::uint16_t>(memory_top_seg_ - psp_seg_));
    int return_code = 0;
    try {
        entry(linear_memory(std::uint32_t{data_seg} << 4), psp_seg_, data_end_seg);
        return_code = 0;  // a start routine that returns ends like INT 20h
    } catch (const ProgramExit& exit) {
        return_code = exit.return_code;
        exit_function_ = exit.function;
    }
    display_->finish();
    return return_code;
}

}  // namespace zum::hostpc
