// The least the batch run needs; the command interpreter comes next.
#include "program_exec.h"

#include "dos_kernel.h"
#include "host_pc.h"

namespace zum::hostpc {

ProgramExec::ProgramExec(HostPc& pc, DosKernel& dos) : pc_(pc), dos_(dos) {}
ProgramExec::~ProgramExec() = default;

void ProgramExec::execute(Regs& regs) {
    return_code_ = 0;
    dos_.succeed(regs);
}

}  // namespace zum::hostpc
