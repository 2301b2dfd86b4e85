// Every run-time error number the system raises or converts a DOS failure to,
// each named once by what it means here. These are the program's own numbers,
// not DOS's error codes: error_from_dos and error_from_critical (dos_call.h) turn
// DOS's codes into these.
#pragma once

#include "runtime/types.h"

namespace zum {

// An argument out of range or an operation in the wrong state; also no COMSPEC,
// and a coprocessor invalid operation that is neither an integer store nor a
// division.
inline constexpr ErrorCode kErrorArgument = 5;
// A signed 16-bit addition of the driver overflowed; a coprocessor overflow.
inline constexpr ErrorCode kErrorOverflow = 6;
// No memory for a further string area; DOS has no memory to give.
inline constexpr ErrorCode kErrorOutOfMemory = 7;
// A division fault; a coprocessor zero divide or division.
inline constexpr ErrorCode kErrorDivision = 11;
// More string values at once than the string space keeps.
inline constexpr ErrorCode kErrorTooManyValues = 14;
// A string longer than a value may be.
inline constexpr ErrorCode kErrorTooLong = 15;
// The printer has run out of paper.
inline constexpr ErrorCode kErrorNoPaper = 27;
// A DOS failure for which there is no better number.
inline constexpr ErrorCode kErrorUnclassified = 51;
// A read from a file number that is not open.
inline constexpr ErrorCode kErrorNotOpen = 52;
// The file does not exist; a search has no (further) match.
inline constexpr ErrorCode kErrorFileNotFound = 53;
// The file is open in another mode, or the device cannot be read.
inline constexpr ErrorCode kErrorModeConflict = 54;
// The file number is in use already.
inline constexpr ErrorCode kErrorNumberInUse = 55;
// The drive or device failed in a way it did not explain.
inline constexpr ErrorCode kErrorDeviceFailure = 57;
// A read at the end of the file or at its end-of-file character.
inline constexpr ErrorCode kErrorEndOfFile = 62;
// A file name that is empty or holds "*" or "?".
inline constexpr ErrorCode kErrorUnusableName = 64;
// DOS has no free handle for another open file.
inline constexpr ErrorCode kErrorNoHandle = 67;
// The drive or unit does not exist.
inline constexpr ErrorCode kErrorNoSuchDrive = 68;
// The disk is write-protected, or another holder shares or locks the file.
inline constexpr ErrorCode kErrorProtected = 70;
// The drive is not ready.
inline constexpr ErrorCode kErrorNotReady = 71;
// The medium could not be read or written: data, seek, sector, media type, read
// or write fault.
inline constexpr ErrorCode kErrorMediumFault = 72;
// The two names lie on different devices.
inline constexpr ErrorCode kErrorOtherDevice = 74;
// DOS refuses the access: the file or directory cannot be used so.
inline constexpr ErrorCode kErrorNoAccess = 75;
// The path does not exist, or a directory name holds "*" or "?".
inline constexpr ErrorCode kErrorPathNotFound = 76;

// From here on the errors are internal and are reported without a location.
inline constexpr ErrorCode kErrorFirstInternal = 241;
// DOS's chain of memory blocks is damaged, or it was handed a bad block.
inline constexpr ErrorCode kErrorMemoryBlocks = 242;
// A serial port: the program has no serial port support.
inline constexpr ErrorCode kErrorNoSerialPort = 244;

}  // namespace zum
