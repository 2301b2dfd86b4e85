// The file side of the emulated DOS: the INT 21h functions over the drives, the
// handle table and the directory search.
#include "hostpc/kernel/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hostpc/kernel/dos_kernel.h"
#include "machine/bytes.h"

namespace zum::hostpc {

namespace {

// Answers the INT 21h file and directory calls by turning DOS paths and handles into host paths
// and descriptors. A path call such as open goes through locate, which parses the path, gives a
// critical error its chance and then resolves it; the result stays in the located_ fields, from
// which path_call later builds its report. A handle call fetches its OpenHandle and moves file
// data with pread and pwrite at the position kept there. Outcomes reach the program through the
// kernel's succeed and fail, and calls that change a folder or a file drop the cached listing
// concerned.
constexpr std::uint8_t kCriticalDriveNotReady = 0x02;
constexpr std::uint8_t kCriticalWriteFault = 0x0A;
constexpr std::uint8_t kCriticalReadFault = 0x0B;
// Bounds a handler that keeps answering retry: attempts 0 to 7 may go round again, and the ninth
// error in a row fails the call.
constexpr int kRetries = 8;
constexpr std::size_t kLongestPath = 256;
constexpr std::size_t kLongestDirectory = 63;  // what function 47h can report

// Separates the names with backslashes but puts none in front, so WORK and SUB give WORK\SUB and
// the root gives an empty string.
std::string joined(const std::vector<std::string>& folders) {
    std::string path;
    for (const auto& f : folders) path += (path.empty() ? "" : "\\") + f;
    return path;
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// DOS's devices that this PC has nothing behind: no printer port and no serial
// port. A read from one could only give an empty input, so none is opened for
// reading (a redirection from one would hand the archiver an empty comment).
bool has_no_input(DosDevice device) {
    return device == DosDevice::aux || device == DosDevice::prn || device == DosDevice::lpt || device == DosDevice::com;
}

}  // namespace

// Both injection vectors get one element for each entry of settings.critical_errors, so one index
// serves all three in injected_error.
DosFiles::DosFiles(PcMemory& memory, const PcSettings& settings, DosKernel& dos)
    : memory_(memory),
      settings_(settings),
      dos_(dos),
      drives_(settings, &dos.events()),
      handles_(settings.stdin_fd, settings.stdout_fd),
      injection_calls_(settings.critical_errors.size(), 0),
      injection_fired_(settings.critical_errors.size(), false) {}

DosFiles::~DosFiles() = default;

std::string DosFiles::read_path(std::uint16_t seg, std::uint16_t off) {
    return memory_.read_string(FarPtr{seg, off}, kLongestPath, 0);
}

// Until the program sets its disk transfer area, DOS's is the one at 80h of its
// program segment prefix.
FarPtr DosFiles::transfer_address() const {
    // 0000:0000 counts as not set. The segment is asked for at each call, because the kernel
    // learns it only when the program is loaded, after this object is built.
    return dta_.seg == 0 && dta_.off == 0 ? FarPtr{dos_.psp_seg(), 0x80} : dta_;
}

std::uint8_t* DosFiles::transfer_area() { return memory_.at(transfer_address()); }

// With offset FFF0h and a count of 0100h, 10h bytes are left in the segment, so 16 are moved.
// Offset 0 leaves 10000h, more than a 16-bit count can ask for.
std::uint16_t DosFiles::clamp_count(std::uint16_t, std::uint16_t off, std::uint16_t count) const {
    // DOS moves at most to the end of the buffer's segment.
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(count, 0x10000u - off));
}

// Goes through the configured errors in order and gives the first one due for this drive. An entry
// behind the one that fires does not count the call.
bool DosFiles::injected_error(int drive, std::uint8_t& code) {
    const auto& injections = settings_.critical_errors;
    for (std::size_t i = 0; i < injections.size(); ++i) {
        const auto& e = injections[i];
        if (upper_ascii(e.drive) - 'A' != drive) continue;
        // With after_calls at 2, the first two calls raise the count to 1 and 2 and pass; the
        // third raises it to 3 and fires. The count stays above the limit, so without `once` the
        // entry fires again whenever it is reached.
        if (++injection_calls_[i] <= e.after_calls) continue;
        if (e.once && injection_fired_[i]) continue;
        injection_fired_[i] = true;
        code = e.code;
        return true;
    }
    return false;
}

// The gate a call passes before it touches a drive. True means the failure is already in the
// registers and the caller must return at once. A drive that is not mounted gives false, so the
// caller's own lookup has to answer for it.
bool DosFiles::drive_faulted(Regs& regs, int drive, Transfer transfer) {
    if (!drives_.mounted(drive)) return false;
    for (int attempt = 0;; ++attempt) {
        std::uint8_t code = 0;
        // Each attempt asks anew, so a retry also counts as a call against after_calls, and a
        // `once` error that has fired lets the retry go on to the folder check.
        if (!injected_error(drive, code)) {
            // The drive's folder went away or is no folder now: not ready. (The
            // folder cache watches it, so this costs no call in a steady run.)
            if (drives_.folders().is_there(drives_.root(drive))) return false;
            code = kCriticalDriveNotReady;
        }
        const CriticalAnswer answer = dos_.critical_error(drive, code, transfer);
        if (answer == CriticalAnswer::retry && attempt < kRetries) continue;
        // Ignore, fail and abort alike leave the call failed: nothing was done.
        dos_.fail(regs, kErrFailOnInt24);
        return true;
    }
}

// The critical error is raised but its answer is not used: the host call is not repeated here, so
// even a retry ends in the failure.
void DosFiles::host_io_error(Regs& regs, int drive, std::uint8_t code, Transfer transfer) {
    dos_.critical_error(drive, code, transfer);
    dos_.fail(regs, kErrFailOnInt24);
}

// folder_error is the lookup's errno, or 0 when the lookup itself met no error and the name is
// just not there. EIO becomes a critical error, EACCES becomes access denied through the mapping,
// and 0 gives the caller's own code.
void DosFiles::fail_missing(Regs& regs, int drive, int folder_error, std::uint16_t code, Transfer transfer) {
    if (folder_error == EIO) return host_io_error(regs, drive, kCriticalReadFault, transfer);
    dos_.fail(regs, folder_error != 0 ? std::uint16_t{dos_error_of_host(folder_error, kErrPathNotFound)} : code);
}

// False means the failure is already in the registers. True promises only that the folder holding
// the last name was found; the entry may still be missing, and each caller decides what that
// means.
bool DosFiles::locate(Regs& regs, const std::string& dos_path, DosPath& path, Resolved& where, Transfer transfer) {
    path = drives_.parse(dos_path);
    located_ = true;
    located_path_ = path;
    // Cleared before the drive check, so that after a critical error path_call does not report the
    // place an earlier call found.
    located_where_ = Resolved{};
    if (drive_faulted(regs, path.drive, transfer)) return false;
    where = drives_.resolve(path);
    located_where_ = where;
    if (!where.folder_found) {
        fail_missing(regs, path.drive, where.error, kErrPathNotFound, transfer);
        return false;
    }
    return true;
}

// Sets no error: al gets the number of logical drives whatever the drive asked for in dl.
void DosFiles::select_disk(Regs& regs) {
    drives_.select(regs.dl());
    regs.set_al(static_cast<std::uint8_t>(drives_.logical_count()));
    dos_.events().drive_selected(DriveSelect{regs.dl(), drives_.logical_count()});
}

void DosFiles::current_disk(Regs& regs) { regs.set_al(static_cast<std::uint8_t>(drives_.current())); }

void DosFiles::set_dta(Regs& regs) { dta_ = FarPtr{regs.ds, regs.dx}; }

void DosFiles::get_dta(Regs& regs) {
    const FarPtr at = transfer_address();
    regs.es = at.seg;
    regs.bx = at.off;
}

void DosFiles::make_directory(Regs& regs) {
    DosPath path;
    Resolved where;
    if (!locate(regs, read_path(regs.ds, regs.dx), path, where, Transfer::writing)) return;
    // An empty last name leaves nothing to create, and a wildcard cannot name one folder.
    if (path.last.empty() || has_wildcard(path.last)) return dos_.fail(regs, kErrPathNotFound);
    if (where.entry || where.device != DosDevice::none) return dos_.fail(regs, kErrAccessDenied);
    if (::mkdir((where.folder / path.last).c_str(), 0777) != 0) {
        if (errno == EIO) return host_io_error(regs, path.drive, kCriticalWriteFault, Transfer::writing);
        // locate has found the parent folder, so ENOENT here tells that it has gone since.
        return dos_.fail(regs, errno == ENOENT ? kErrPathNotFound : kErrAccessDenied);
    }
    // The cached listing does not hold the new folder; dropping it makes the next lookup read the
    // host's folder again.
    drives_.folders().invalidate(where.folder);
    dos_.succeed(regs);
}

void DosFiles::remove_directory(Regs& regs) {
    DosPath path;
    Resolved where;
    if (!locate(regs, read_path(regs.ds, regs.dx), path, where, Transfer::writing)) return;
    if (!where.entry) return fail_missing(regs, path.drive, where.error, kErrPathNotFound, Transfer::writing);
    if ((where.entry->attribute & kAttrDirectory) == 0) return dos_.fail(regs, kErrPathNotFound);
    // The current-directory test works on DOS names: the folder's own name goes behind those of
    // its parents, and the joined path is compared without regard to case. It must come before
    // rmdir, which knows nothing of DOS's current directories.
    std::vector<std::string> folders = where.dos_folders;
    folders.push_back(where.entry->dos_name);
    if (upper(joined(folders)) == upper(drives_.current_directory(path.drive))) {
        return dos_.fail(regs, kErrCurrentDirectory);
    }
    if (::rmdir((where.folder / where.entry->host_name).c_str()) != 0) {
        if (errno == EIO) return host_io_error(regs, path.drive, kCriticalWriteFault, Transfer::writing);
        // A folder that still has entries ends here too, since rmdir refuses it.
        return dos_.fail(regs, kErrAccessDenied);
    }
    drives_.folders().invalidate(where.folder);
    dos_.succeed(regs);
}

void DosFiles::change_directory(Regs& regs) {
    const std::string text = read_path(regs.ds, regs.dx);
    if (text.empty()) return dos_.fail(regs, kErrPathNotFound);
    DosPath path;
    Resolved where;
    if (!locate(regs, text, path, where, Transfer::reading)) return;
    std::vector<std::string> folders = where.dos_folders;
    // Without a last name the path leads to the folders already resolved, as for the root, and no
    // entry is needed.
    if (!path.last.empty()) {
        if (!where.entry) return fail_missing(regs, path.drive, where.error, kErrPathNotFound, Transfer::reading);
        if ((where.entry->attribute & kAttrDirectory) == 0) return dos_.fail(regs, kErrPathNotFound);
        // The entry's DOS name is kept, not the spelling of the call, so later comparisons and
        // reports use one form.
        folders.push_back(where.entry->dos_name);
    }
    // 63 characters pass and 64 fail, counted without drive and leading backslash. The test comes
    // before the change, so a refused call leaves the old directory in force.
    if (joined(folders).size() > kLongestDirectory) return dos_.fail(regs, kErrPathNotFound);
    drives_.set_current_folders(path.drive, std::move(folders));
    dos_.succeed(regs);
}

void DosFiles::open_device(Regs& regs, DosDevice device, std::uint8_t access) {
    // Access 1 is write only, so a printer or serial port can be opened for output but not for
    // reading, nor for both.
    if (access != 1 && has_no_input(device)) return dos_.fail(regs, kErrAccessDenied);
    OpenHandle h;
    h.device = device;
    h.access = access;
    h.device_info = HandleTable::device_info_of(device);
    // Only pure reading takes the input descriptor; access 1 and 2 both take the output one. These
    // descriptors belong to the PC, not to the handle, so own_fd is left alone.
    if (device == DosDevice::con) h.fd = access == 0 ? settings_.stdin_fd : settings_.stdout_fd;
    // The console read from a stream: a stream that cannot be read (nothing in it)
    // is a device with nothing to read, and each opening reads it from its start.
    ConsoleInput& console = dos_.console_input();
    if (device == DosDevice::con && access == 0 && !console.is_terminal()) {
        if (console.usable() != 0) return dos_.fail(regs, kErrAccessDenied);
        h.fd = console.open_reader();
        // open_reader gives its errors as negative errnos, hence the comparison with -EMFILE.
        if (h.fd < 0) return dos_.fail(regs, h.fd == -EMFILE ? kErrTooManyOpenFiles : kErrAccessDenied);
        h.own_fd = true;
    }
    const auto handle = handles_.add(h);
    if (!handle) {
        // Only a descriptor made for this opening is closed when the table is full; closing a
        // shared one would cut the PC off from its console.
        if (h.own_fd) ::close(h.fd);
        return dos_.fail(regs, kErrTooManyOpenFiles);
    }
    regs.ax = *handle;
    dos_.succeed(regs);
}

void DosFiles::open(Regs& regs) {
    // The higher bits of al carry DOS's sharing mode and inheritance and are masked off: 42h opens
    // as 2, for reading and writing.
    const std::uint8_t access = regs.al() & 0x07;
    if (access > 2) return dos_.fail(regs, kErrInvalidAccess);
    DosPath path;
    Resolved where;
    if (!locate(regs, read_path(regs.ds, regs.dx), path, where, Transfer::reading)) return;
    // Devices leave here, so the checks below deal only with names in a host folder.
    if (where.device != DosDevice::none) return open_device(regs, where.device, access);
    if (path.last.empty()) return dos_.fail(regs, kErrPathNotFound);
    if (has_wildcard(path.last)) return dos_.fail(regs, kErrFileNotFound);
    // The folder is known to exist by now, so a missing name is file not found unless the lookup
    // met a host error.
    if (!where.entry) return fail_missing(regs, path.drive, where.error, kErrFileNotFound, Transfer::reading);
    if ((where.entry->attribute & (kAttrDirectory | kAttrSystem)) != 0) return dos_.fail(regs, kErrAccessDenied);
    if (access != 0 && (where.entry->attribute & kAttrReadOnly) != 0) return dos_.fail(regs, kErrAccessDenied);

    const int flags = (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR) | O_CLOEXEC;
    const std::filesystem::path host = where.folder / where.entry->host_name;
    int fd = -1;
    // A check changes no time stamp, not even a read's (the host lets only the
    // file's owner ask for that).
    if (settings_.check_only && access == 0) fd = ::open(host.c_str(), flags | O_NOATIME);
    // Reached in a normal run, and again when the open above was refused, perhaps for O_NOATIME
    // alone. The errno examined below is therefore the one from this plain open.
    if (fd < 0) fd = ::open(host.c_str(), flags);
    if (fd < 0) {
        if (errno == EIO) return host_io_error(regs, path.drive, kCriticalReadFault, Transfer::reading);
        return dos_.fail(regs, dos_error_of_host(errno, kErrFileNotFound));
    }
    OpenHandle h;
    h.fd = fd;
    h.drive = path.drive;
    h.host = host;
    h.access = access;
    h.device_info = HandleTable::file_info_of(path.drive);
    // The table holds the descriptor from here on; if it has no room, the descriptor must be
    // closed here or it would leak.
    const auto handle = handles_.add(h);
    if (!handle) {
        ::close(fd);
        return dos_.fail(regs, kErrTooManyOpenFiles);
    }
    regs.ax = *handle;
    dos_.succeed(regs);
}

void DosFiles::close(Regs& regs) {
    OpenHandle* h = handles_.get(regs.bx);
    if (h == nullptr) return dos_.fail(regs, kErrInvalidHandle);
    // Drive and kind are copied first, because remove ends the entry that h points to.
    const int drive = h->drive;
    const bool file = h->device == DosDevice::none;
    // Only EIO on a file is raised as a write fault, since the host may report a delayed write
    // error at close. Other results still count as closed.
    if (handles_.remove(regs.bx) == EIO && file)
        return host_io_error(regs, drive, kCriticalWriteFault, Transfer::writing);
    dos_.succeed(regs);
}

void DosFiles::read_device(Regs& regs, OpenHandle& h, std::uint8_t* buffer, std::uint16_t count) {
    ssize_t n = 0;
    if (h.device == DosDevice::con && h.fd >= 0 && count > 0) {
        // Told before the read, which can block until the user has typed a line.
        dos_.console_input_coming(h.fd);
        do {
            n = ::read(h.fd, buffer, count);
        } while (n < 0 && errno == EINTR);
        // A failed read is treated as the end of input: the program gets 0 bytes and no error.
        if (n < 0) n = 0;
    }
    // A device whose input has run out says so in its device information.
    if (n == 0) h.device_info &= static_cast<std::uint16_t>(~0x40u);
    regs.ax = static_cast<std::uint16_t>(n);
    dos_.succeed(regs);
}

void DosFiles::read(Regs& regs) {
    OpenHandle* h = handles_.get(regs.bx);
    if (h == nullptr) return dos_.fail(regs, kErrInvalidHandle);
    if (h->access == 1) return dos_.fail(regs, kErrAccessDenied);
    const std::uint16_t count = clamp_count(regs.ds, regs.dx, regs.cx);
    std::uint8_t* buffer = memory_.at(FarPtr{regs.ds, regs.dx});
    if (h->device != DosDevice::none) return read_device(regs, *h, buffer, count);
    if (drive_faulted(regs, h->drive, Transfer::reading)) return;
    std::size_t done = 0;
    // pread takes the place from the handle, not from the descriptor's own offset. Short reads are
    // joined until the count or the end of the file is reached, and a position before the file's
    // start reads 0 bytes with success.
    while (h->position >= 0 && done < count) {
        const ssize_t n = ::pread(h->fd, buffer + done, count - done, h->position + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return host_io_error(regs, h->drive, kCriticalReadFault, Transfer::reading);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Moved only after the loop, so a read that fails midway leaves the pointer where it was,
    // though part of the buffer may already be filled.
    h->position += static_cast<std::int64_t>(done);
    regs.ax = static_cast<std::uint16_t>(done);
    dos_.succeed(regs);
    // The view points into the PC's own memory, which the program may overwrite later; a listener
    // that wants to keep the bytes must copy them.
    dos_.events().file_read(FileRead{regs.bx, std::string_view(reinterpret_cast<const char*>(buffer), done)});
}

void DosFiles::write_device(Regs& regs, OpenHandle& h, const std::uint8_t* buffer, std::uint16_t count) {
    if (h.device == DosDevice::con)
        dos_.write_console(h.fd, std::string_view(reinterpret_cast<const char*>(buffer), count));
    // The full count is reported for every device, though only CON puts anything out; bytes for
    // the others are dropped.
    regs.ax = count;
    dos_.succeed(regs);
}

void DosFiles::write(Regs& regs) {
    OpenHandle* h = handles_.get(regs.bx);
    if (h == nullptr) return dos_.fail(regs, kErrInvalidHandle);
    if (h->access == 0) return dos_.fail(regs, kErrAccessDenied);
    const std::uint16_t count = clamp_count(regs.ds, regs.dx, regs.cx);
    const std::uint8_t* buffer = memory_.at(FarPtr{regs.ds, regs.dx});
    if (h->device != DosDevice::none) return write_device(regs, *h, buffer, count);
    if (drive_faulted(regs, h->drive, Transfer::writing)) return;
    // seek may leave the pointer before the file's start. A read there finds nothing, but a write
    // is refused.
    if (h->position < 0) return dos_.fail(regs, kErrAccessDenied);
    h->written = true;
    // Done before the first byte goes out, because a write that fails midway may already have
    // changed the file's size.
    drives_.folders().invalidate(h->host.parent_path());
    // A write of no bytes sets the file's end at the pointer, as DOS does.
    if (count == 0) {
        // The end can move either way: with the pointer at 100, a file of 300 bytes is cut to 100
        // and one of 40 grows to 100 with zeros.
        if (::ftruncate(h->fd, h->position) != 0)
            return host_io_error(regs, h->drive, kCriticalWriteFault, Transfer::writing);
        regs.ax = 0;
        return dos_.succeed(regs);
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(h->fd, buffer + done, count - done, h->position + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EIO) return host_io_error(regs, h->drive, kCriticalWriteFault, Transfer::writing);
        if (n <= 0) break;  // a full disk: DOS reports the bytes it wrote
        done += static_cast<std::size_t>(n);
    }
    // Moves by what was really written: 512 bytes asked for with room for 200 give 200 in ax, a
    // successful call and a pointer 200 further on. The program has to compare ax with its count.
    h->position += static_cast<std::int64_t>(done);
    regs.ax = static_cast<std::uint16_t>(done);
    dos_.succeed(regs);
}

void DosFiles::seek(Regs& regs) {
    OpenHandle* h = handles_.get(regs.bx);
    if (h == nullptr) return dos_.fail(regs, kErrInvalidHandle);
    const std::uint8_t method = regs.al();
    if (method > 2) return dos_.fail(regs, kErrInvalidFunction);
    // cx and dx form one signed offset: FFFFh and FFF0h make -16, so method 2 on a file of 100
    // bytes leads to 84.
    const auto offset = static_cast<std::int32_t>((std::uint32_t{regs.cx} << 16) | regs.dx);
    std::int64_t base = 0;
    if (method == 1) base = h->position;
    if (method == 2 && h->device == DosDevice::none) {
        struct stat st {};
        if (::fstat(h->fd, &st) == 0) base = st.st_size;
    }
    // A device has no position; a file's may be set before its start, as DOS allows.
    if (h->device == DosDevice::none) h->position = base + offset;
    // The program gets the low 32 bits only: a position of -1 comes back as FFFFh in both dx and
    // ax, while the handle keeps the negative number that read and write test.
    const auto at = static_cast<std::uint32_t>(h->position);
    regs.ax = static_cast<std::uint16_t>(at);
    regs.dx = static_cast<std::uint16_t>(at >> 16);
    dos_.succeed(regs);
}

void DosFiles::ioctl(Regs& regs) {
    OpenHandle* h = handles_.get(regs.bx);
    const std::uint8_t function = regs.al();
    if (function > 1) return dos_.fail(regs, kErrInvalidFunction);
    if (h == nullptr) return dos_.fail(regs, kErrInvalidHandle);
    if (function == 0) {
        regs.dx = h->device_info;
        // Bit 6 clear tells that the file has been written to. Only the answer is changed, not the
        // stored word.
        if (h->device == DosDevice::none && h->written) regs.dx &= static_cast<std::uint16_t>(~0x40u);
        regs.ax = regs.dx;
        return dos_.succeed(regs);
    }
    // Only a device's word can be set, and dh must be 0.
    if (regs.dh() != 0 || h->device == DosDevice::none) return dos_.fail(regs, kErrInvalidFunction);
    // Bits 0 to 5 are the program's to set (bit 5: raw mode); the rest are DOS's.
    h->device_info = static_cast<std::uint16_t>((h->device_info & 0xFFC0) | (regs.dl() & 0x3F));
    dos_.succeed(regs);
}

void DosFiles::current_directory(Regs& regs) {
    // dl counts from 1 with 0 for the current drive, while drives here count from 0 for A: dl 3
    // becomes 2, which is C.
    const int drive = regs.dl() == 0 ? drives_.current() : regs.dl() - 1;
    if (drive >= drives_.logical_count() || !drives_.mounted(drive)) return dos_.fail(regs, kErrInvalidDrive);
    if (drive_faulted(regs, drive, Transfer::reading)) return;
    // Cut to 63 characters, so that with the closing zero no more than 64 bytes are written to the
    // program's buffer.
    const std::string path = drives_.current_directory(drive).substr(0, kLongestDirectory);
    std::uint8_t* to = memory_.at(FarPtr{regs.ds, regs.si});
    std::memcpy(to, path.data(), path.size());
    to[path.size()] = 0;
    regs.ax = 0x0100;
    dos_.succeed(regs);
}

void DosFiles::find_first(Regs& regs) {
    const std::string pattern = read_path(regs.ds, regs.dx);
    // Parsed here just for its drive, so that a critical error can stop the call before the search
    // gets the transfer area.
    const int drive = drives_.parse(pattern).drive;
    if (drive_faulted(regs, drive, Transfer::reading)) return;
    const std::uint16_t outcome = search_.find_first(drives_, pattern, regs.cl(), transfer_area());
    // This outcome is a signal between the search and this class, not a DOS code, so it must be
    // caught before the general failure below.
    if (outcome == DosSearch::kHostIoError) return host_io_error(regs, drive, kCriticalReadFault, Transfer::reading);
    if (outcome != 0) return dos_.fail(regs, outcome);
    dos_.succeed(regs);
}

void DosFiles::find_next(Regs& regs) {
    // The search goes on from the record at the present transfer address, so a program that
    // switches the address switches between searches.
    std::uint8_t* record = transfer_area();
    const int drive = DosSearch::drive_of(record);
    // A negative number means the record names no drive; the drive check is skipped and the search
    // decides the outcome.
    if (drive >= 0 && drive_faulted(regs, drive, Transfer::reading)) return;
    const std::uint16_t outcome = search_.find_next(drives_, record);
    if (outcome == DosSearch::kHostIoError) return host_io_error(regs, drive, kCriticalReadFault, Transfer::reading);
    if (outcome != 0) return dos_.fail(regs, outcome);
    dos_.succeed(regs);
}

std::optional<std::filesystem::path> DosFiles::host_path(const std::string& dos_path, Existence existence, int* error) {
    // Drive 25 is Z, counted from A as 0. While nothing is mounted there, the interpreter's path
    // has no host file; this return leaves *error untouched.
    if (!drives_.mounted(25) && Drives::is_interpreter_path(dos_path)) return std::nullopt;
    const DosPath path = drives_.parse(dos_path);
    const Resolved where = drives_.resolve(path);
    if (error != nullptr) *error = where.error;
    return host_path_of(path, where, existence);
}

// The order of the tests matters: the folder must exist before a path without a last name can
// stand for it, and a device must be settled before the entry is looked at. A name not found gives
// a path only if it need not exist and has no wildcard, spelt as in the call.
std::optional<std::filesystem::path> DosFiles::host_path_of(const DosPath& path, const Resolved& where,
                                                            Existence existence) {
    if (!where.folder_found) return std::nullopt;
    if (path.last.empty()) return where.folder;
    if (where.device == DosDevice::nul) return std::filesystem::path("/dev/null");
    if (where.device != DosDevice::none) return std::nullopt;
    if (where.entry) return where.folder / where.entry->host_name;
    if (existence == Existence::required || has_wildcard(path.last)) return std::nullopt;
    return where.folder / path.last;
}

std::optional<HostFile> DosFiles::host_file(const std::string& dos_path) {
    if (!drives_.mounted(25) && Drives::is_interpreter_path(dos_path)) return std::nullopt;
    const DosPath path = drives_.parse(dos_path);
    const Resolved where = drives_.resolve(path);
    const auto host = host_path_of(path, where, Existence::required);
    if (!host) return std::nullopt;
    HostFile file{*host, *host};
    if (where.device != DosDevice::none) return file;  // NUL: /dev/null
    const std::filesystem::path& real_root = drives_.real_root(where.drive);
    // Behind a link, or without a known real root, swapping the root's prefix would give a wrong
    // path, so the host resolves the whole of it. If that fails, the host path stands in for the
    // real one.
    if (where.through_link || real_root.empty()) {
        std::error_code gone;
        file.real = std::filesystem::canonical(file.host, gone);
        if (gone) file.real = file.host;
        return file;
    }
    // The host path is the drive's folder and the names below it.
    const std::string& root = drives_.root(where.drive).native();
    const std::string& text = file.host.native();
    // With root /data/c, the file /data/c/SUB/A.TXT leaves /SUB/A.TXT. The leading slashes must
    // go, because joining an absolute path to real_root would discard real_root. The min keeps
    // substr within the text.
    std::string below = text.substr(std::min(root.size(), text.size()));
    while (!below.empty() && below.front() == '/') below.erase(0, 1);
    file.real = below.empty() ? real_root : real_root / below;
    return file;
}

// Must be given the registers as the finished call left them: the carry flag decides whether ax is
// an error code or, after function 3Dh, the new handle.
PathCall DosFiles::path_call(std::uint8_t function, const std::string& dos_path, const Regs& regs) {
    PathCall call;
    call.function = function;
    call.dos_path = dos_path;
    call.error = regs.carry ? regs.ax : 0;
    if (function == 0x3D && !regs.carry) call.handle = regs.ax;
    if (located_) add_lookup_facts(call);
    return call;
}

// Where the path led, and on a failure what may have been meant: the name of a
// folder's entry written by its host name where DOS reaches it only by its alias,
// or a drive whose folder is not there.
void DosFiles::add_lookup_facts(PathCall& call) {
    const DosPath& path = located_path_;
    const Resolved& where = located_where_;
    if (!drives_.mounted(path.drive)) return;
    if (where.folder_found) {
        std::filesystem::path at = where.folder;
        // The host's own spelling is used when the entry exists, else the name as it was asked
        // for.
        if (!path.last.empty()) at /= where.entry ? where.entry->host_name : path.last;
        call.host_path = at.native();
        if ((call.error == kErrFileNotFound || call.error == kErrPathNotFound) && !where.entry)
            add_alias_hint(call, where.folder, path.folders.empty(), path.last);
        return;
    }
    // From here on the folder was not found, so without an error there is nothing to explain.
    if (call.error == 0) return;
    const std::filesystem::path& root = drives_.root(path.drive);
    // Checked before the folders below it, since each of them would look missing when the drive's
    // own folder is gone.
    if (!drives_.folders().is_there(root)) {
        call.drive_gone = root.native();
        call.host_path = root.native();
        return;
    }
    // The deepest folder found, the first one missing in it, and the rest as written.
    std::vector<std::string> found;
    std::filesystem::path at = root;
    std::size_t missing = 0;
    // Asks for one folder more each round: A, then A\B, then A\B\C. If B is the first one missing,
    // `at` stays at A's host folder and `missing` is 1, so the hint looks for B there.
    for (; missing < path.folders.size(); ++missing) {
        found.push_back(path.folders[missing]);
        const auto next = drives_.host_folder(path.drive, found);
        if (!next) break;
        at = *next;
    }
    if (missing < path.folders.size()) add_alias_hint(call, at, missing == 0, path.folders[missing]);
    for (std::size_t i = missing; i < path.folders.size(); ++i) at /= path.folders[i];
    if (!path.last.empty()) at /= path.last;
    call.host_path = at.native();
}

void DosFiles::add_alias_hint(PathCall& call, const std::filesystem::path& folder, bool is_root,
                              const std::string& name) {
    const FolderView& view = drives_.folders().view(folder, is_root);
    // Looks the name up among the host names in upper case, so a hint is found even when the case
    // differs from the host's.
    const std::size_t found = entry_of_upper_host_name(view, upper(name));
    // Several host names of that spelling: no one alias is meant (the drives say so).
    if (found == FolderView::kNone || found == FolderView::kSeveral) return;
    const DosEntry& entry = view.entries[found];
    // With equal names DOS already reaches the entry by its host name, so an alias would explain
    // nothing.
    if (entry.dos_name == entry.host_name) return;
    call.alias_hint = entry.dos_name;
    call.alias_for = entry.host_name;
}

// Falls back on the drive's root when the current folder can no longer be found on the host.
std::filesystem::path DosFiles::current_host_folder() {
    const int drive = drives_.current();
    const auto folder = drives_.host_folder(drive, drives_.current_folders(drive));
    return folder ? *folder : drives_.root(drive);
}

}  // namespace zum::hostpc
