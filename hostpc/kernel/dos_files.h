// The file side of the emulated DOS: drives that are host folders, the current
// drive and directories, the handle table, and the directory search.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hostpc/core/pc_memory.h"
#include "hostpc/core/run_events.h"
#include "hostpc/core/settings.h"
#include "hostpc/kernel/dos_errors.h"
#include "hostpc/kernel/dos_search.h"
#include "hostpc/kernel/drives.h"
#include "hostpc/kernel/handle_table.h"
#include "machine/machine.h"

namespace zum::hostpc {

class DosKernel;

class DosFiles {
public:
    DosFiles(PcMemory& memory, const PcSettings& settings, DosKernel& dos);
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
    // current drive and directory; with Existence::required, only of a file or folder that
    // exists. Nothing for a path that leads nowhere on the mounted drives, nor for
    // a device other than NUL (/dev/null) nor for the interpreter's Z:\COMMAND.COM.
    // A name that does not exist (Existence::optional) keeps its letters as given.
    // error, when given, gets the errno of a folder on the way that could not be
    // read (0: the path leads nowhere).
    std::optional<std::filesystem::path> host_path(const std::string& dos_path, Existence existence,
                                                   int* error = nullptr);
    // The host paths of an existing file or folder (see HostFile); nothing where
    // host_path gives nothing. Without a link on the way the real path is the
    // drive's resolved folder and the host names, and the host is not asked.
    std::optional<HostFile> host_file(const std::string& dos_path);
    // The host folder of the current directory of the current drive.
    std::filesystem::path current_host_folder();

    // What a call that named a path came to, for the run's events: the path, the
    // registers as the call left them, and where the call's look-up led.
    void forget_located() { located_ = false; }
    PathCall path_call(std::uint8_t function, const std::string& dos_path, const Regs& regs);

    Drives& drives() { return drives_; }

private:
    // host_path of a path already parsed and resolved.
    static std::optional<std::filesystem::path> host_path_of(const DosPath& path, const Resolved& where,
                                                             Existence existence);
    std::string read_path(std::uint16_t seg, std::uint16_t off);
    FarPtr transfer_address() const;
    std::uint8_t* transfer_area();
    // A critical error on the drive before the call touches it: an injected one, or
    // a mounted folder that has gone away. True when the call has failed.
    bool drive_faulted(Regs& regs, int drive, Transfer transfer);
    bool injected_error(int drive, std::uint8_t& code);
    // A host I/O error during the call, raised as the critical error code.
    void host_io_error(Regs& regs, int drive, std::uint8_t code, Transfer transfer);
    // A folder or entry not found: the critical error or DOS error of a folder that
    // could not be read (folder_error, an errno), else code.
    void fail_missing(Regs& regs, int drive, int folder_error, std::uint16_t code, Transfer transfer);
    // Takes a path apart and follows it, with the critical-error check of its
    // drive; false when the call has failed already.
    bool locate(Regs& regs, const std::string& dos_path, DosPath& path, Resolved& where, Transfer transfer);
    void open_device(Regs& regs, DosDevice device, std::uint8_t access);
    void read_device(Regs& regs, OpenHandle& h, std::uint8_t* buffer, std::uint16_t count);
    void write_device(Regs& regs, OpenHandle& h, const std::uint8_t* buffer, std::uint16_t count);
    std::uint16_t clamp_count(std::uint16_t seg, std::uint16_t off, std::uint16_t count) const;

    // Where the path a call named was found to lead, for the facts of path_call;
    // for a name not found in a folder, the entry whose host name it spells when
    // DOS reaches that entry by an alias.
    void add_lookup_facts(PathCall& call);
    void add_alias_hint(PathCall& call, const std::filesystem::path& folder, bool is_root, const std::string& name);

    PcMemory& memory_;
    const PcSettings& settings_;
    DosKernel& dos_;
    bool located_ = false;
    DosPath located_path_;
    Resolved located_where_;
    FarPtr dta_{0, 0};  // 0:0 until set: the program segment prefix's 80h
    Drives drives_;
    HandleTable handles_;
    DosSearch search_;
    std::vector<int> injection_calls_;
    std::vector<bool> injection_fired_;
};

}  // namespace zum::hostpc
