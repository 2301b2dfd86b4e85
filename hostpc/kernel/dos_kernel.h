// The emulated DOS: INT 21h. This part keeps the kernel's own state (version,
// memory blocks, the extended error, termination) and hands the file, directory
// and program-execution functions to their parts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "hostpc/core/interrupt_vectors.h"
#include "hostpc/core/pc_memory.h"
#include "hostpc/core/run_events.h"
#include "hostpc/core/settings.h"
#include "hostpc/kernel/console_input.h"
#include "hostpc/kernel/dos_errors.h"
#include "machine/machine.h"

namespace zum::hostpc {

class DosFiles;

// Thrown by DOS's terminate functions; only the loader catches it.
struct ProgramExit {
    int return_code;
    std::uint8_t function;  // 00h or 4Ch
};

// Thrown when the PC itself stops the program (zum --check met an archiver it
// cannot trust to only look); only the loader catches it.
struct ProgramStopped {
    std::string reason;  // one line, printable
};

// The answer of a critical-error handler.
enum class CriticalAnswer : std::uint8_t { ignore = 0, retry = 1, abort = 2, fail = 3 };

// Program execution (functions 4Bh and 4Dh): the command interpreter's side of
// DOS, which the PC puts in place.
class ProgramLoader {
public:
    virtual ~ProgramLoader() = default;
    virtual void execute(Regs& regs) = 0;                // 4B00h
    virtual std::uint16_t last_return_code() const = 0;  // 4Dh
};

class DosKernel {
public:
    DosKernel(PcMemory& memory, const PcSettings& settings, InterruptVectors& vectors, RunEvents& events);
    ~DosKernel();
    DosKernel(const DosKernel&) = delete;
    DosKernel& operator=(const DosKernel&) = delete;

    void set_program_loader(ProgramLoader& loader) { loader_ = &loader; }

    void int21(Regs& regs);

    // A failed call: carry set, the code in AX, and the extended error noted.
    void fail(Regs& regs, std::uint16_t code);
    void succeed(Regs& regs);
    // A critical error during a call: INT 24h with the drive (0 = A) and the
    // critical-error code, as DOS raises it; gives the handler's answer.
    CriticalAnswer critical_error(int drive, std::uint8_t code, Transfer transfer);
    // Writes to a console (a host descriptor) as DOS does, telling the run's events.
    void write_console(int fd, std::string_view bytes);
    // Tells the run's events that a console (a host descriptor) is about to be read.
    void console_input_coming(int fd) { events_.console_input_coming(fd); }

    // The program now loaded: its segment prefix, and its memory block, all there
    // is up to the top of conventional memory.
    void load_program(std::uint16_t psp_seg);
    std::uint16_t psp_seg() const { return psp_seg_; }
    // Conventional memory ends here; a test may lower it once the program is loaded.
    std::uint16_t memory_top_seg() const { return memory_top_seg_; }
    void set_memory_top_seg(std::uint16_t seg) { memory_top_seg_ = seg; }
    // The program's memory block, as function 4Ah keeps it.
    std::uint16_t block_seg() const { return block_seg_; }
    std::uint16_t block_paragraphs() const { return block_paragraphs_; }
    // Paragraphs free above the program's block.
    std::uint32_t free_paragraphs() const;

    // What the program wrote to standard output through DOS (function 09h).
    const std::string& standard_output() const { return stdout_bytes_; }
    std::uint16_t last_extended_error() const { return extended_error_; }
    // Every INT 21h function (AH, or AX for 44h and 4Bh) called, in order.
    const std::basic_string<std::uint16_t>& calls() const { return calls_; }

    // For tests: called before every function; when it answers true, it has done
    // the call itself (for instance failed it with a chosen code).
    void set_call_hook(std::function<bool(Regs&)> hook) { call_hook_ = std::move(hook); }

    DosFiles& files() { return *files_; }
    // Where the kernel's parts tell what happened.
    RunEvents& events() { return events_; }
    // The console's input, for CON and for the interpreter's redirections from it.
    ConsoleInput& console_input() { return console_input_; }

private:
    void version(Regs& regs);
    void display_string(Regs& regs);
    void resize_block(Regs& regs);
    void extended_error(Regs& regs);
    void keyboard_input(Regs& regs);
    void write_stdout(const std::string& bytes);
    void execute(Regs& regs);
    void path_call(Regs& regs);

    PcMemory& memory_;
    const PcSettings& settings_;
    InterruptVectors& vectors_;
    RunEvents& events_;
    ConsoleInput console_input_;
    std::unique_ptr<DosFiles> files_;
    ProgramLoader* loader_ = nullptr;
    std::uint16_t psp_seg_ = 0;
    std::uint16_t memory_top_seg_;
    std::uint16_t block_seg_ = 0;
    std::uint16_t block_paragraphs_ = 0;
    std::uint16_t extended_error_ = 0;
    std::string stdout_bytes_;
    std::basic_string<std::uint16_t> calls_;
    std::function<bool(Regs&)> call_hook_;
};

}  // namespace zum::hostpc
