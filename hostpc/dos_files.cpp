// The least the batch run needs; drives over host folders come next.
#include "dos_files.h"

#include "dos_kernel.h"
#include "host_pc.h"

namespace zum::hostpc {

// Answers the INT 21h file calls without opening any host file. Only the current drive and the
// disk transfer address are kept between calls; calls that need a file, a handle or a search entry
// fail at once with a fixed DOS error, set through the kernel. Changing directory succeeds without
// recording anything, so the directory reported is an empty string, the root.
DosFiles::DosFiles(HostPc& pc, DosKernel& dos) : pc_(pc), dos_(dos) {}
DosFiles::~DosFiles() = default;

void DosFiles::select_disk(Regs& regs) {
    // A number of 26 or more, or a letter with no folder, leaves the current drive as it was; AL
    // is 5 either way.
    if (regs.dl() < 26 && pc_.settings().drives[regs.dl()]) current_drive_ = regs.dl();
    regs.set_al(5);
}
void DosFiles::current_disk(Regs& regs) { regs.set_al(current_drive_); }
void DosFiles::set_dta(Regs& regs) { dta_ = FarPtr{regs.ds, regs.dx}; }
void DosFiles::get_dta(Regs& regs) {
    regs.es = dta_.seg;
    regs.bx = dta_.off;
}
void DosFiles::make_directory(Regs& regs) { dos_.fail(regs, kErrAccessDenied); }
void DosFiles::remove_directory(Regs& regs) { dos_.fail(regs, kErrAccessDenied); }
void DosFiles::change_directory(Regs& regs) { dos_.succeed(regs); }
void DosFiles::open(Regs& regs) { dos_.fail(regs, kErrFileNotFound); }
void DosFiles::close(Regs& regs) { dos_.fail(regs, kErrInvalidHandle); }
void DosFiles::read(Regs& regs) { dos_.fail(regs, kErrInvalidHandle); }
void DosFiles::write(Regs& regs) { dos_.fail(regs, kErrInvalidHandle); }
void DosFiles::seek(Regs& regs) { dos_.fail(regs, kErrInvalidHandle); }
void DosFiles::ioctl(Regs& regs) { dos_.fail(regs, kErrInvalidHandle); }
void DosFiles::current_directory(Regs& regs) {
    *pc_.memory(FarPtr{regs.ds, regs.si}) = 0;
    dos_.succeed(regs);
}
void DosFiles::find_first(Regs& regs) { dos_.fail(regs, kErrNoMoreFiles); }
void DosFiles::find_next(Regs& regs) { dos_.fail(regs, kErrNoMoreFiles); }

}  // namespace zum::hostpc

namespace zum::hostpc {

std::optional<std::filesystem::path> DosFiles::host_path(const std::string&, bool) { return std::nullopt; }
std::filesystem::path DosFiles::current_host_folder() { return *pc_.settings().drives[current_drive_]; }

}  // namespace zum::hostpc
