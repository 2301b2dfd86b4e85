// The emulated PC: no processor is emulated (the program is native code), but its
// memory, DOS, BIOS, ports and display are, and the program reaches them through
// the Machine interface.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hostpc/core/memory_map.h"
#include "hostpc/core/settings.h"
#include "hostpc/kernel/dos_kernel.h"
#include "hostpc/video/terminal_display.h"
#include "hostpc/video/video_bios.h"
#include "machine/machine.h"

namespace zum::hostpc {

// Thrown by DOS's terminate functions; only the loader catches it.
struct ProgramExit {
    int return_code;
    std::uint8_t function;  // 00h or 4Ch
};

// What a program's start routine is handed by the loader.
using ProgramEntry = std::function<void(void* data, std::uint16_t psp_seg, std::uint16_t data_end_seg)>;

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
    std::uint8_t* memory(FarPtr at) override;
    FarPtr far_address(const void* object) override;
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
    // memory block and calls its start routine. Gives the return code.
    int run_program(std::size_t data_size, const ProgramEntry& entry);
    // How the program ended: DOS function 4Ch, or 00h (a refusal at start-up ends
    // through it); a start routine that returns counts as 4Ch.
    std::uint8_t exit_function() const { return exit_function_; }

    // Raises an interrupt as the hardware or DOS does: through the vector table.
    void raise(std::uint8_t vector, Regs& regs);
    // Whether the vector table entry is one of the BIOS's own handlers.
    bool is_bios_handler(std::uint8_t vector) const;

    std::uint8_t* linear_memory(std::uint32_t address) { return memory_.get() + address; }
    std::uint8_t read8(std::uint32_t address) const { return memory_[address]; }
    std::uint16_t read16(std::uint32_t address) const;
    void write16(std::uint32_t address, std::uint16_t value);
    // The bytes from at up to the terminator (left out): at most limit of them, and
    // none past the end of the PC's memory, however far the program's string runs.
    std::string read_string(FarPtr at, std::size_t limit, std::uint8_t terminator) const;
    // count bytes from at, or those up to the end of the PC's memory.
    std::string read_bytes(FarPtr at, std::size_t count) const;

    const PcSettings& settings() const { return settings_; }
    // Conventional memory ends here; a test may lower it once the program is loaded.
    std::uint16_t memory_top_seg() const { return memory_top_seg_; }
    void set_memory_top_seg(std::uint16_t seg) { memory_top_seg_ = seg; }
    DosKernel& dos() { return *dos_; }
    VideoBios& video() { return *video_; }
    TerminalDisplay& display() { return *display_; }
    ProcessorLog& processor() { return processor_; }
    // Coprocessor state a test sets up to raise an exception.
    void set_fpu_exception(std::uint16_t status, std::uint16_t last_opcode);

    // The program's segment prefix and memory, once loaded.
    std::uint16_t psp_seg() const { return psp_seg_; }
    std::uint16_t environment_seg() const { return kEnvironmentSeg; }

private:
    void build_bios_data();
    void build_vector_table();
    std::uint16_t build_environment();
    void build_psp(std::uint16_t psp_seg, std::uint16_t env_seg);
    void set_ticks(std::uint32_t ticks);

    PcSettings settings_;
    // The PC's memory, zero at power-on. It comes from calloc: the host hands out
    // zero pages as they are first touched, so a run does not pay for the whole
    // megabyte at its start.
    struct FreeMemory {
        void operator()(std::uint8_t* memory) const { std::free(memory); }
    };
    std::unique_ptr<std::uint8_t[], FreeMemory> memory_;
    struct Callback {
        HandlerFn fn;
        void* context;
    };
    std::vector<Callback> callbacks_;
    ProcessorLog processor_;
    std::uint16_t fpu_control_ = 0x037F;
    std::uint16_t fpu_status_ = 0;
    std::uint16_t fpu_opcode_ = 0;
    std::uint16_t psp_seg_ = 0;
    std::uint16_t memory_top_seg_ = 0xA000;
    std::uint32_t ticks_ = 0;  // the BIOS's tick count, moved on only by idle()
    std::uint8_t exit_function_ = 0x4C;
    std::unique_ptr<DosKernel> dos_;
    std::unique_ptr<VideoBios> video_;
    std::unique_ptr<TerminalDisplay> display_;
};

}  // namespace zum::hostpc
