// The trust rule for host programs: who owns a program and its folder, and who
// else could write them.
#include "hostpc/shell/program_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zum::hostpc {

namespace {

// Tested as a mask: mode 0755 leaves nothing, while 0775 leaves 0020 and is refused.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

bool owned_by_user_or_root(std::uint32_t owner, std::uint32_t user) { return owner == user || owner == 0; }

}  // namespace

bool program_folder_trusted(const FolderStatus& status, std::uint32_t user) {
    // A status the cache could not establish counts as a refusal, as a failed stat does in the
    // overload below.
    if (!status.known || !status.is_folder) return false;
    return owned_by_user_or_root(status.owner, user) && (status.mode & kWritableByOthers) == 0;
}

bool program_folder_trusted(const std::filesystem::path& folder, std::uint32_t user) {
    struct stat st {};
    // stat follows a link, so owner and mode are those of the folder it leads to.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return owned_by_user_or_root(st.st_uid, user) && (st.st_mode & kWritableByOthers) == 0;
}

bool program_folder_above_trusted(const std::filesystem::path& real_folder, std::uint32_t user) {
    if (!real_folder.is_absolute()) return false;
    // Starts at the parent, so the caller must check real_folder itself: for /home/u/bin this
    // visits /home/u, /home and /.
    for (std::filesystem::path above = real_folder.parent_path();; above = above.parent_path()) {
        struct stat st {};
        if (::lstat(above.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        if (!owned_by_user_or_root(st.st_uid, user)) return false;
        // Mode 1777 passes through its sticky bit; 0777 does not.
        if ((st.st_mode & kWritableByOthers) != 0 && (st.st_mode & S_ISVTX) == 0) return false;
        // The root is its own parent, so the loop ends here, after the root has been checked too.
        if (above == above.parent_path()) return true;
    }
}

std::optional<std::filesystem::path> trusted_program_path(const std::filesystem::path& folder, const std::string& name,
                                                          std::uint32_t user, bool check_above) {
    if (!folder.is_absolute()) return std::nullopt;
    std::error_code unresolved;
    // Resolved before the checks, so that they and the returned path concern the same folder; a
    // failure sets unresolved instead of throwing.
    const std::filesystem::path real_folder = std::filesystem::canonical(folder, unresolved);
    if (unresolved || !program_folder_trusted(real_folder, user) ||
        (check_above && !program_folder_above_trusted(real_folder, user)))
        return std::nullopt;
    std::filesystem::path file = real_folder / name;
    if (!program_file_trusted(file, user)) return std::nullopt;
    return file;
}

bool program_file_trusted(const std::filesystem::path& file, std::uint32_t user) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!owned_by_user_or_root(st.st_uid, user) || (st.st_mode & kWritableByOthers) != 0) return false;
    // AT_EACCESS tests with the effective ids, whereas the default would use the real ones.
    return ::faccessat(AT_FDCWD, file.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace zum::hostpc
