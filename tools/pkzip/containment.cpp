// Reaching the archive inside its folder only (see containment.h).
#include "tools/pkzip/containment.h"

#include "tools/pkzip/fault.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zum::pkzip {
namespace {

// O_NONBLOCK: a FIFO swapped in for the archive never makes the open wait.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
constexpr int kWriteFlags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;

std::string errno_text(int err) { return std::strerror(err); }

// The path with every link resolved; "" (errno tells why) when it cannot be.
std::string real_path(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return "";
    std::string resolved = real;
    std::free(real);
    return resolved;
}

// What follows the folder and a slash in the path; "" when the path does not lie below it.
std::string below(const std::string& folder, const std::string& path) {
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return "";
    return path.substr(prefix.size());
}

// The archive's path with the links of its folder part resolved but not its own name;
// "" when the folder cannot be resolved.
std::string folder_resolved(const std::string& archive) {
    std::string path = archive;
    if (path.empty() || path[0] != '/') {
        char* here = getcwd(nullptr, 0);
        if (here == nullptr) return "";
        path = std::string(here) + "/" + path;
        std::free(here);
    }
    const std::size_t slash = path.rfind('/');
    const std::string parent = real_path(slash == 0 ? "/" : path.substr(0, slash));
    return parent.empty() ? "" : (parent == "/" ? "" : parent) + "/" + path.substr(slash + 1);
}

// The archive's path below the folder when it is plainly there as given: absolute,
// the folder's path and a slash before it, and no empty, "." or ".." step after.
// "" otherwise.
std::string plainly_below(const std::string& folder, const std::string& archive) {
    const std::string rest = below(folder, archive);
    if (rest.empty()) return "";
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = rest.find('/', from);
        const std::string step = rest.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (step.empty() || step == "." || step == "..") return "";
        if (slash == std::string::npos) return rest;
        from = slash + 1;
    }
}

// Opens `path` below the folder open at `top`, following no link at all (openat2).
int open_beneath(int top, const std::string& path, std::uint64_t flags) {
    if (fault_leaves_out("openat2")) return errno = ENOSYS, -1;
    open_how how{};
    how.flags = flags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, top, path.c_str(), &how, sizeof how));
}

// The same without openat2: one folder at a time, none of them a link.
int walk_beneath(int top, const std::string& path) {
    int at = openat(top, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t from = 0; at >= 0 && from < path.size();) {
        const std::size_t slash = path.find('/', from);
        const std::string step = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        const int next = openat(at, step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // A link is refused as openat2 refuses it.
        if (next < 0 && errno == ENOTDIR && fstatat(at, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            errno = ELOOP;
        const int saved = errno;
        close(at);
        errno = saved;
        at = next;
        from = slash == std::string::npos ? path.size() : slash + 1;
    }
    if (at < 0) return -1;
    const int folder = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 && errno == EACCES) return at;
    close(at);
    return folder;
}

// Opens the folder `path` below top ("" for top itself), following no link.
int open_folder_beneath(int top, const std::string& path) {
    const std::string at = path.empty() ? "." : path;
    int fd = open_beneath(top, at, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be entered but not read still holds names.
    if (fd < 0 && errno == EACCES) fd = open_beneath(top, at, O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A kernel without openat2, or a sandbox that forbids it.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) fd = walk_beneath(top, path);
    return fd;
}

// Opens the folder named by its real path, following no link on the way: a folder
// of that path swapped for a link (to a folder elsewhere) after the path was found
// is refused (ELOOP), not followed.
int open_real_folder(const std::string& real) {
    const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0 || real == "/") return root;
    const std::string below_root = real.substr(1);
    int fd = open_beneath(root, below_root, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) fd = walk_beneath(root, below_root);
    const int saved = errno;
    close(root);
    errno = saved;
    return fd;
}

// Opens the folder part of `path` below the folder top_path (a real path) and the
// archive's name in it for reading. False, with err, when either cannot be opened.
bool open_below(const std::string& top_path, const std::string& path, ArchivePlace& place, int& err,
                AccessTime access_time) {
    const int top = open_real_folder(top_path);
    if (top < 0) {
        err = errno;
        return false;
    }
    const std::size_t slash = path.rfind('/');
    place.name = slash == std::string::npos ? path : path.substr(slash + 1);
    place.folder = open_folder_beneath(top, slash == std::string::npos ? "" : path.substr(0, slash));
    if (place.folder >= 0 && access_time == AccessTime::kept)
        place.fd = openat(place.folder, place.name.c_str(), kReadFlags | O_NOATIME);
    if (place.folder >= 0 && place.fd < 0 && (access_time == AccessTime::moves || errno == EPERM))
        place.fd = openat(place.folder, place.name.c_str(), kReadFlags);
    err = errno;
    close(top);
    if (place.fd >= 0) return true;
    close_place(place);
    return false;
}

}  // namespace

bool open_place(const char* inside, const std::string& archive, ArchivePlace& place, Refusal& why,
                AccessTime access_time) {
    int err = 0;
    if (inside == nullptr || *inside == 0) {
        // On its own the stand-in follows links to the archive, as any program does, and
        // works in the folder the file lies in.
        const std::string real = real_path(archive);
        if (real.empty()) {
            why = {path_failure(errno), "cannot resolve its path: " + errno_text(errno)};
            return false;
        }
        if (open_below("/", real.substr(1), place, err, access_time)) return true;
        why = {path_failure(err), "cannot open for reading: " + errno_text(err)};
        return false;
    }
    if (*inside != '/') {
        why = {Reason::could_not_open, "the folder it must lie in is not named by its real path"};
        return false;
    }
    // The common case, a path that plainly lies in the folder with no link below it,
    // needs no path resolved: the kernel refuses any link on the way.
    if (const std::string plain = plainly_below(inside, archive); !plain.empty()) {
        if (open_below(inside, plain, place, err, access_time)) return true;
        if (err != ELOOP) {
            why = {path_failure(err), "cannot open for reading: " + errno_text(err)};
            return false;
        }
    }
    // The folder is named by its real path, as zum found it: it is not resolved
    // again, since a folder on its way may have been swapped for a link since.
    const std::string folder = inside;
    const std::string real = real_path(archive);
    if (real.empty()) {
        why = {path_failure(errno), "cannot resolve its path: " + errno_text(errno)};
        return false;
    }
    const std::string path = below(folder, real);
    if (path.empty()) {
        why = {Reason::outside_drive, below(folder, folder_resolved(archive)).empty()
                                          ? "lies outside the folder it must lie in"
                                          : "leads out of the folder it must lie in"};
        return false;
    }
    if (open_below(folder, path, place, err, access_time)) return true;
    why = err == ELOOP
              ? Refusal{Reason::outside_drive, "leads out of the folder it must lie in (a link appeared on its way)"}
              : Refusal{path_failure(err), "cannot open for reading: " + errno_text(err)};
    return false;
}

int open_for_writing(const ArchivePlace& place, Refusal& why) {
    const int fd = openat(place.folder, place.name.c_str(), kWriteFlags);
    if (fd < 0 && errno == ELOOP) {
        // A link took the archive's name after it was looked at: it is not followed.
        why = {Reason::outside_drive, "leads out of the folder it must lie in (a link took its name)"};
        return -1;
    }
    if (fd < 0) {
        why = {open_failure(errno), "cannot open for writing: " + errno_text(errno)};
        return -1;
    }
    struct stat read {};
    struct stat written {};
    if (fstat(place.fd, &read) != 0 || fstat(fd, &written) != 0 || read.st_dev != written.st_dev ||
        read.st_ino != written.st_ino) {
        close(fd);
        why = {Reason::could_not_open, "another file took its name while it was being read"};
        return -1;
    }
    return fd;
}

bool folder_writable(const ArchivePlace& place) { return faccessat(place.folder, ".", W_OK, AT_EACCESS) == 0; }

void close_place(ArchivePlace& place) {
    if (place.fd >= 0) close(place.fd);
    if (place.folder >= 0) close(place.folder);
    place.fd = place.folder = -1;
}

}  // namespace zum::pkzip
