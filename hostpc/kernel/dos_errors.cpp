// Host errors as DOS tells them.
#include "hostpc/kernel/dos_errors.h"

#include <cerrno>

namespace zum::hostpc {

// Maps by a plain switch in which only ENOENT depends on the caller, so one errno can mean a
// missing file or folder.
DosError dos_error_of_host(int error, DosError missing) {
    switch (error) {
        case ENOENT: return missing;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kErrPathNotFound;
        case EMFILE:
        case ENFILE: return kErrTooManyOpenFiles;
        default: return kErrAccessDenied;
    }
}

}  // namespace zum::hostpc
