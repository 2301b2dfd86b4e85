// The emulated PC put together: its parts wired to the run's events, the BIOS data
// area, the Machine interface (interrupts handed to DOS and the video BIOS, the
// ports, the processor's and coprocessor's answers), and the loader that runs the
// program.
#include "hostpc/host_pc.h"

#include <chrono>
#include <cstring>

#include "hostpc/core/memory_map.h"
#include "hostpc/kernel/dos_files.h"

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

}  // namespace

HostPc::HostPc(PcSettings settings)
    : settings_(std::move(settings)),
      vectors_(memory_),
      dos_(memory_, settings_, vectors_, events_),
      exec_(memory_, settings_, dos_, events_),
      video_(memory_, settings_),
      display_(memory_, video_, settings_, events_) {
    dos_.set_program_loader(exec_);
    // The display first: it looks at the screen before DOS answers a call.
    events_.listen(display_);
    events_.listen(dos_.files().drives().folders());
    vectors_.power_on();
    build_bios_data();
    set_ticks(ticks_of_host_clock());
    video_.power_on();
    display_.power_on();
    std::memcpy(memory_.at((kRomSeg << 4) + 0xFFEA), settings_.compaq_rom ? "COMPAQ" : "IBM PC", 6);
}

HostPc::~HostPc() = default;

void HostPc::build_bios_data() {
    const std::uint32_t bda = kBiosDataSeg << 4;
    const bool mono = settings_.adapter == Adapter::mda || settings_.adapter == Adapter::hercules;
    // Equipment: a coprocessor in bit 1; the start-up video in bits 4 and 5.
    std::uint16_t equipment = 0x0001 | (mono ? 0x0030 : 0x0020);
    if (settings_.coprocessor) equipment |= 0x0002;
    write16(bda + kBdaEquipment, equipment);
    write16(bda + 0x13, static_cast<std::uint16_t>(settings_.memory_top_seg / 64));  // KiB
}

void HostPc::set_ticks(std::uint32_t ticks) {
    ticks_ = ticks % kTicksPerDay;
    const std::uint32_t at = (kBiosDataSeg << 4) + kBdaTicks;
    write16(at, static_cast<std::uint16_t>(ticks_));
    write16(at + 2, static_cast<std::uint16_t>(ticks_ >> 16));
}

void HostPc::idle() { set_ticks(ticks_ + 1); }

std::uint8_t HostPc::in(std::uint16_t port) {
    switch (port) {
        case 0x61: return 0x30;  // speaker off, timer gate off
        default: return video_.port_in(port);
    }
}

void HostPc::out(std::uint16_t port, std::uint8_t value) {
    if (port == 0x61 || (port >= 0x40 && port <= 0x43)) {
        processor_.port_writes.emplace_back(port, value);
        return;
    }
    video_.port_out(port, value);
}

FarPtr HostPc::handler_address(HandlerFn handler, void* context) { return vectors_.handler_address(handler, context); }

void HostPc::chain(FarPtr handler, std::uint8_t, Regs& regs) { vectors_.chain(handler, regs); }

void HostPc::int86(std::uint8_t vector, Regs& regs) {
    events_.pc_called(PcCall{vector, regs.ah(), regs.al()});
    switch (vector) {
        case 0x21: dos_.int21(regs); return;
        case 0x10: video_.int10(regs); return;
        case 0x11: regs.ax = read16((kBiosDataSeg << 4) + kBdaEquipment); return;
        default: vectors_.raise(vector, regs); return;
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
        std::memcpy(memory_.at(at), entry.data(), entry.size());
        at += static_cast<std::uint32_t>(entry.size());
        *memory_.at(at++) = 0;
        if (interpreter) comspec_written = true;
    }
    *memory_.at(at++) = 0;
    // DOS 3 and later put the program's own path behind the block.
    if (settings_.dos_major >= 3) {
        write16(at, 1);
        at += 2;
        const char path[] = "C:\\ZUM.EXE";
        std::memcpy(memory_.at(at), path, sizeof path);
        at += sizeof path;
    }
    return paragraphs_for(at - (std::uint32_t{kEnvironmentSeg} << 4));
}

void HostPc::build_psp(std::uint16_t psp_seg, std::uint16_t env_seg) {
    const std::uint32_t psp = std::uint32_t{psp_seg} << 4;
    std::uint8_t* prefix = memory_.at(psp);
    prefix[0] = 0xCD;  // INT 20h
    prefix[1] = 0x20;
    write16(psp + 2, dos_.memory_top_seg());
    write16(psp + 0x2C, env_seg);
    prefix[0x80] = 0;  // an empty command tail
    prefix[0x81] = 0x0D;
}

int HostPc::run_program(std::size_t data_size, const ProgramEntry& entry, const EndingReader& read_ending) {
    const std::uint16_t env_paragraphs = build_environment();
    const auto psp_seg = static_cast<std::uint16_t>(kEnvironmentSeg + env_paragraphs + 1);
    build_psp(psp_seg, kEnvironmentSeg);
    dos_.load_program(psp_seg);
    const auto data_seg = static_cast<std::uint16_t>(psp_seg + kPspParagraphs);
    const auto data_end_seg = static_cast<std::uint16_t>(data_seg + paragraphs_for(data_size));
    ProgramEnd end;
    try {
        entry(memory_.at(std::uint32_t{data_seg} << 4), psp_seg, data_end_seg);
        // A start routine that returns ends like INT 20h.
    } catch (const ProgramExit& exit) {
        end.return_code = exit.return_code;
    } catch (const ProgramStopped& stop) {
        end.ending = ProgramEnding::stopped;
        end.text = stop.reason;
    }
    if (read_ending && end.ending != ProgramEnding::stopped) read_ending(end);
    events_.program_ended(end);
    return end.return_code;
}

}  // namespace zum::hostpc
