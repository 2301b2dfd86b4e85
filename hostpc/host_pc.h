// The emulated PC: no processor is emulated (the program is native code), but its
// memory, DOS, BIOS, ports and display are, and the program reaches them through
// the Machine interface. This is where the parts are put together: each part is
// given the few things it needs (the memory, the settings, the run's events), and
// tells what happened through the events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hostpc/core/interrupt_vectors.h"
#include "hostpc/core/pc_memory.h"
#include "hostpc/core/run_events.h"
#include "hostpc/core/settings.h"
#include "hostpc/kernel/dos_kernel.h"
#include "hostpc/shell/program_exec.h"
#include "hostpc/video/terminal_display.h"
#include "hostpc/video/video_bios.h"
#include "machine/machine.h"

namespace zum::hostpc {

// What a program's start routine is handed by the loader.
using ProgramEntry = std::function<void(void* data, std::uint16_t psp_seg, std::uint16_t data_end_seg)>;
// Tells, once the program has stopped, how it ended in its own terms: the error it
// reported or the refusal it made, with the text it wrote. The PC itself knows
// only the DOS function the program ended through.
using EndingReader = std::function<void(ProgramEnd& end)>;

// What the processor and coprocessor did, for tests.
struct ProcessorLog {
    std::vector<std::uint16_t> fpu_inits;  // the control word of each initialisation
    // Writes to the timer and speaker ports, in order (port, value).
    std::vector<std::pair<std::uint16_t, std::uint8_t>> port_writes;
    int stack_saves = 0;
    int stack_restores = 0;
};

class HostPc final : public Machine {
public:
    explicit HostPc(PcSettings settings);
    ~HostPc();
    HostPc(const HostPc&) = delete;
    HostPc& operator=(const HostPc&) = delete;

    // Machine.
    void int86(std::uint8_t vector, Regs& regs) override;
    std::uint8_t* memory(FarPtr at) override { return memory_.at(at); }
    FarPtr far_address(const void* object) override { return memory_.far_address(object); }
    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    FarPtr handler_address(HandlerFn handler, void* context) override;
    void chain(FarPtr handler, std::uint8_t vector, Regs& regs) override;
    bool push_sp_keeps_sp() override;
    std::uint16_t fpu_probe_status() override;
    void fpu_init(std::uint16_t control_word) override;
    std::uint16_t fpu_status() override;
    std::uint16_t fpu_control() override;
    std::uint16_t fpu_last_opcode() override;
    void save_stack() override;
    void restore_stack() override;
    void idle() override;

    // Loads the program and runs it: builds the environment block and the program
    // segment prefix, gives the program its data area of data_size bytes in its
    // memory block and calls its start routine. When it has stopped, tells how it
    // ended to the run's events (read_ending fills in what only the program knows).
    // Gives the return code.
    int run_program(std::size_t data_size, const ProgramEntry& entry, const EndingReader& read_ending = {});

    // Where the parts of the run tell what happened; a listener added here hears
    // every event from then on.
    RunEvents& events() { return events_; }

    // Raises an interrupt as the hardware or DOS does: through the vector table.
    void raise(std::uint8_t vector, Regs& regs) { vectors_.raise(vector, regs); }
    bool is_bios_handler(std::uint8_t vector) const { return vectors_.is_bios_handler(vector); }

    PcMemory& ram() { return memory_; }
    std::uint8_t* linear_memory(std::uint32_t address) { return memory_.at(address); }
    std::uint8_t read8(std::uint32_t address) const { return memory_.read8(address); }
    std::uint16_t read16(std::uint32_t address) const { return memory_.read16(address); }
    void write16(std::uint32_t address, std::uint16_t value) { memory_.write16(address, value); }

    const PcSettings& settings() const { return settings_; }
    // Conventional memory ends here; a test may lower it once the program is loaded.
    std::uint16_t memory_top_seg() const { return dos_.memory_top_seg(); }
    void set_memory_top_seg(std::uint16_t seg) { dos_.set_memory_top_seg(seg); }
    DosKernel& dos() { return dos_; }
    ProgramExec& exec() { return exec_; }
    VideoBios& video() { return video_; }
    TerminalDisplay& display() { return display_; }
    ProcessorLog& processor() { return processor_; }
    // Coprocessor state a test sets up to raise an exception.
    void set_fpu_exception(std::uint16_t status, std::uint16_t last_opcode);

    // The program's segment prefix, once loaded.
    std::uint16_t psp_seg() const { return dos_.psp_seg(); }
    std::uint16_t environment_seg() const { return kEnvironmentSeg; }

private:
    void build_bios_data();
    std::uint16_t build_environment();
    void build_psp(std::uint16_t psp_seg, std::uint16_t env_seg);
    void set_ticks(std::uint32_t ticks);

    const PcSettings settings_;
    PcMemory memory_;
    RunEvents events_;
    InterruptVectors vectors_;
    DosKernel dos_;
    ProgramExec exec_;
    VideoBios video_;
    TerminalDisplay display_;
    ProcessorLog processor_;
    std::uint16_t fpu_control_ = 0x037F;
    std::uint16_t fpu_status_ = 0;
    std::uint16_t fpu_opcode_ = 0;
    std::uint32_t ticks_ = 0;  // the BIOS's tick count, moved on only by idle()
};

}  // namespace zum::hostpc
