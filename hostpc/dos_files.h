// The file side of the emulated DOS: drives that are host folders, the current
// drive and directories, the handle table, and the directory search.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "../machine/machine.h"

namespace zum::hostpc {

class HostPc;
class DosKernel;

class DosFiles {
public:
    DosFiles(HostPc& pc, DosKernel& dos);
    ~DosFiles();

    // INT 21h functions: registers in and out; a failure sets carry and AX.
    void select_disk(Regs& regs);        // 0Eh
    void current_disk(Regs& regs);       // 19h
    void set_dta(Regs& regs);            // 1Ah
    void get_dta(Regs& regs);            // 2Fh
    void make_directory(Regs& regs);     // 39h
    void remove_directory(Regs& regs);   // 3Ah
    void change_directory(Regs& regs);   // 3Bh
    void open(Regs& regs);               // 3Dh
    void close(Regs& regs);              // 3Eh
    void read(Regs& regs);               // 3Fh
    void write(Regs& regs);              // 40h
    void seek(Regs& regs);               // 42h
    void ioctl(Regs& regs);              // 44h
    void current_directory(Regs& regs);  // 47h
    void find_first(Regs& regs);         // 4Eh
    void find_next(Regs& regs);          // 4Fh

    // For the command interpreter: the host path of a DOS path, taken from the
    // current drive and directory; with must_exist, only of a file or folder that
    // exists. Nothing for a path that leads nowhere on the mounted drives.
    std::optional<std::filesystem::path> host_path(const std::string& dos_path, bool must_exist);
    // The host folder of the current directory of the current drive.
    std::filesystem::path current_host_folder();

private:
    HostPc& pc_;
    DosKernel& dos_;
    FarPtr dta_{0, 0};
    std::uint8_t current_drive_ = 2;
};

}  // namespace zum::hostpc
