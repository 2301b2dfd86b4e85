// Program execution in the emulated DOS (function 4B00h): the built-in command
// interpreter Z:\COMMAND.COM, or a host executable that COMSPEC names.
#pragma once

#include <cstdint>

#include "../machine/machine.h"

namespace zum::hostpc {

class HostPc;
class DosKernel;

class ProgramExec {
public:
    ProgramExec(HostPc& pc, DosKernel& dos);
    ~ProgramExec();

    void execute(Regs& regs);  // 4Bh
    std::uint16_t last_return_code() const { return return_code_; }

private:
    HostPc& pc_;
    DosKernel& dos_;
    std::uint16_t return_code_ = 0;
};

}  // namespace zum::hostpc
