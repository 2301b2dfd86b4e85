// The emulated DOS's INT 21h: the dispatch of every function, and the kernel's own
// functions (version, the program's memory block, function 09h's text, the
// keyboard, the extended error, the critical-error call to INT 24h).
#include "hostpc/kernel/dos_kernel.h"

#include <unistd.h>

#include <cerrno>

#include "hostpc/core/host_io.h"
#include "hostpc/kernel/dos_files.h"

namespace zum::hostpc {

DosKernel::DosKernel(PcMemory& memory, const PcSettings& settings, InterruptVectors& vectors, RunEvents& events)
    : memory_(memory),
      settings_(settings),
      vectors_(vectors),
      events_(events),
      console_input_(settings.stdin_fd, &events),
      files_(std::make_unique<DosFiles>(memory, settings, *this)),
      memory_top_seg_(settings.memory_top_seg) {}

DosKernel::~DosKernel() = default;

void DosKernel::fail(Regs& regs, std::uint16_t code) {
    regs.carry = true;
    regs.ax = code;
    extended_error_ = code;
}

void DosKernel::succeed(Regs& regs) { regs.carry = false; }

CriticalAnswer DosKernel::critical_error(int drive, std::uint8_t code, Transfer transfer) {
    Regs r{};
    // AH: bit 7 clear for a disk, bit 0 set when writing, bits 3 to 5: fail, retry
    // and ignore allowed (DOS 3.1 and later).
    r.ax = static_cast<std::uint16_t>(((0x38 | (transfer == Transfer::writing ? 1 : 0)) << 8) | (drive & 0xFF));
    r.di = code;
    vectors_.raise(0x24, r);
    extended_error_ = static_cast<std::uint16_t>(19 + code);
    return static_cast<CriticalAnswer>(r.al() & 3);
}

void DosKernel::load_program(std::uint16_t psp_seg) {
    psp_seg_ = psp_seg;
    // DOS gives a program all the memory there is; it may give some back.
    block_seg_ = psp_seg;
    block_paragraphs_ = static_cast<std::uint16_t>(memory_top_seg_ - psp_seg);
}

std::uint32_t DosKernel::free_paragraphs() const {
    const std::uint32_t end = std::uint32_t{block_seg_} + block_paragraphs_;
    const std::uint32_t top = memory_top_seg_;
    return end < top ? top - end : 0;
}

void DosKernel::version(Regs& regs) {
    // DOS 1 has no version call and leaves AL at 0.
    if (settings_.dos_major < 2) {
        regs.ax = 0;
        return;
    }
    regs.ax = static_cast<std::uint16_t>((settings_.dos_minor << 8) | settings_.dos_major);
    regs.bx = 0;
    regs.cx = 0;
}

void DosKernel::write_stdout(const std::string& bytes) {
    stdout_bytes_ += bytes;
    write_console(settings_.stdout_fd, bytes);
}

void DosKernel::write_console(int fd, std::string_view bytes) {
    events_.console_text_coming(fd);
    write_fully(fd, bytes.data(), bytes.size());
    events_.console_text_written(ConsoleText{fd, bytes});
}

void DosKernel::display_string(Regs& regs) {
    write_stdout(memory_.read_string(FarPtr{regs.ds, regs.dx}, 0x10000, '$'));
    regs.set_al('$');
}

void DosKernel::resize_block(Regs& regs) {
    if (regs.es != block_seg_) {
        fail(regs, kErrInvalidBlock);
        return;
    }
    const std::uint32_t largest = std::uint32_t{memory_top_seg_} - block_seg_;
    if (regs.bx > largest) {
        fail(regs, kErrNoMemory);
        regs.bx = static_cast<std::uint16_t>(largest);
        return;
    }
    block_paragraphs_ = regs.bx;
    succeed(regs);
}

void DosKernel::extended_error(Regs& regs) {
    if (settings_.dos_major < 3) {
        fail(regs, kErrInvalidFunction);
        return;
    }
    regs.ax = extended_error_;
    regs.bx = 0x0101;  // class and suggested action, not read by the program
    regs.cx = 0;
    regs.carry = false;
}

void DosKernel::keyboard_input(Regs& regs) {
    unsigned char c = 0;
    ssize_t n = -1;
    console_input_coming(settings_.stdin_fd);
    do {
        n = ::read(settings_.stdin_fd, &c, 1);
    } while (n < 0 && errno == EINTR);
    // At the end of the input the keyboard gives Ctrl-Z, as DOS's console does.
    regs.set_al(n == 1 ? c : 0x1A);
}

void DosKernel::execute(Regs& regs) {
    if (loader_ == nullptr) return fail(regs, kErrInvalidFunction);
    loader_->execute(regs);
}

// The calls that name a path (change directory, open, find first) tell where it
// led, for explaining a failure.
void DosKernel::path_call(Regs& regs) {
    const std::uint8_t function = regs.ah();
    const std::string path = memory_.read_string(FarPtr{regs.ds, regs.dx}, 256, 0);
    files_->forget_located();
    switch (function) {
        case 0x3B: files_->change_directory(regs); break;
        case 0x3D: files_->open(regs); break;
        default: files_->find_first(regs); break;
    }
    events_.path_called(files_->path_call(function, path, regs));
}

void DosKernel::int21(Regs& regs) {
    const std::uint8_t function = regs.ah();
    calls_.push_back(function == 0x44 || function == 0x4B ? regs.ax : function);
    if (call_hook_ && call_hook_(regs)) return;
    if (function == 0x3B || function == 0x3D || function == 0x4E) return path_call(regs);
    switch (function) {
        case 0x00: throw ProgramExit{0, 0x00};
        case 0x07: keyboard_input(regs); return;
        case 0x09: display_string(regs); return;
        case 0x0E: files_->select_disk(regs); return;
        case 0x19: files_->current_disk(regs); return;
        case 0x1A: files_->set_dta(regs); return;
        case 0x2F: files_->get_dta(regs); return;
        case 0x30: version(regs); return;
        case 0x39: files_->make_directory(regs); return;
        case 0x3A: files_->remove_directory(regs); return;
        case 0x3E: files_->close(regs); return;
        case 0x3F: files_->read(regs); return;
        case 0x40: files_->write(regs); return;
        case 0x42: files_->seek(regs); return;
        case 0x44: files_->ioctl(regs); return;
        case 0x47: files_->current_directory(regs); return;
        case 0x4A: resize_block(regs); return;
        case 0x4B: execute(regs); return;
        case 0x4C: throw ProgramExit{regs.al(), 0x4C};
        case 0x4D: regs.ax = loader_ != nullptr ? loader_->last_return_code() : 0; return;
        case 0x4F: files_->find_next(regs); return;
        case 0x59: extended_error(regs); return;
        default: fail(regs, kErrInvalidFunction); return;
    }
}

}  // namespace zum::hostpc
