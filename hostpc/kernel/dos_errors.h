// DOS's error codes, as the kernel answers with them, and the one rule that turns
// a host error (an errno) into one of them.
#pragma once

#include <cstdint>

namespace zum::hostpc {

// DOS error codes the kernel answers with.
enum DosError : std::uint16_t {
    kErrInvalidFunction = 1,
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyOpenFiles = 4,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrMcbDestroyed = 7,
    kErrNoMemory = 8,
    kErrInvalidBlock = 9,
    kErrBadEnvironment = 10,
    kErrBadFormat = 11,
    kErrInvalidAccess = 12,
    kErrInvalidDrive = 15,
    kErrCurrentDirectory = 16,
    kErrNoMoreFiles = 18,
    kErrSharingViolation = 32,
    kErrFailOnInt24 = 83,
};

// Whether a call reads from a drive or writes to it, as a critical error tells.
enum class Transfer : std::uint8_t { reading, writing };

// DOS's error code for a host error met while looking a path up or opening a file:
// the name missing is `missing` (file not found for a file, path not found for a
// folder on the way); a path the host cannot follow (a file on the way, too long
// for it, too many links) is path not found; no descriptor left is too many open
// files; anything else the host refuses is access denied. (EIO is no DOS error but
// a critical error; the callers raise it.)
DosError dos_error_of_host(int error, DosError missing);

}  // namespace zum::hostpc
