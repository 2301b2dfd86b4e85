// The trust rule for host programs: who owns a program and its folder, and who
// else could write them.
#include "hostpc/shell/program_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zum::hostpc {

namespace {

// Octal 022: a mode of 0775 leaves 020 and is refused, 0755 leaves 0 and passes. The owner's own
// write bit does not count.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

bool owned_by_user_or_root(std::uint32_t owner, std::uint32_t user) { return owner == user || owner == 0; }

}  // namespace

bool program_folder_trusted(const FolderStatus& status, std::uint32_t user) {
    // A status that is not known refuses the folder before its owner and mode are looked at.
    if (!status.known || !status.is_folder) return false;
    return owned_by_user_or_root(status.owner, user) && (status.mode & kWritableByOthers) == 0;
}

bool program_folder_trusted(const std::filesystem::path& folder, std::uint32_t user) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return owned_by_user_or_root(st.st_uid, user) && (st.st_mode & kWritableByOthers) == 0;
}

bool program_file_trusted(const std::filesystem::path& file, std::uint32_t user) {
    struct stat st {};
    // lstat, unlike stat, reports a link itself, so S_ISREG turns it down even when its target
    // would pass.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!owned_by_user_or_root(st.st_uid, user) || (st.st_mode & kWritableByOthers) != 0) return false;
    // AT_EACCESS checks with the effective ids, as execve does; without it the real ids would
    // decide. The check ignores `user`, which must therefore be this process's effective id.
    return ::faccessat(AT_FDCWD, file.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace zum::hostpc
