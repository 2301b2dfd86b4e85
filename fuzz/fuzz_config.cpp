// The configuration reader, and the whole program behind it, over any ZUM.CFG: the
// run ends with return code 0 in an error the program defines or in none, never in
// a crash, a hang or another error; the archiver (the recording interpreter here)
// is asked for at most once, for the one archive, and nothing changes the files.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/test_pc.h"

namespace {

// The run-time errors the program raises on its road, with 0 for none; anything
// else is a fault.
bool is_defined_error(std::uint16_t error) {
    static const std::uint16_t kDefined[] = {
        0,
        zum::kErrorArgument,
        zum::kErrorOverflow,
        zum::kErrorOutOfMemory,
        zum::kErrorDivision,
        zum::kErrorTooManyValues,
        zum::kErrorTooLong,
        zum::kErrorNoPaper,
        zum::kErrorUnclassified,
        zum::kErrorNotOpen,
        zum::kErrorFileNotFound,
        zum::kErrorModeConflict,
        zum::kErrorNumberInUse,
        zum::kErrorDeviceFailure,
        zum::kErrorEndOfFile,
        zum::kErrorUnusableName,
        zum::kErrorNoHandle,
        zum::kErrorNoSuchDrive,
        zum::kErrorProtected,
        zum::kErrorNotReady,
        zum::kErrorMediumFault,
        zum::kErrorOtherDevice,
        zum::kErrorNoAccess,
        zum::kErrorPathNotFound,
        zum::kErrorMemoryBlocks,
        zum::kErrorNoSerialPort,
    };
    for (std::uint16_t e : kDefined) {
        if (e == error) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zum::test::TestPc t;
    t.drive_c.write("ZUM.CFG", std::string(reinterpret_cast<const char*>(data), size));
    t.drive_c.write("ZIPS/COMMENT.TXT", "A comment\r\n");
    t.drive_c.write("ZIPS/A.ZIP", "PK\x05\x06" + std::string(18, '\0'));
    t.settings.record_commands = true;
    const int code = t.run_program();
    if (code != 0) std::abort();
    if (!is_defined_error(t.error())) std::abort();
    // One archive in the folder: the archiver is asked for at most once, for it.
    if (t.commands().size() > 1) std::abort();
    if (t.commands().size() == 1 && t.commands()[0].find("PKZIP.EXE -z -q A.ZIP < ") == std::string::npos) {
        std::abort();
    }
    if (t.drive_c.read("ZIPS/A.ZIP") != "PK\x05\x06" + std::string(18, '\0')) std::abort();
    if (t.drive_c.read("ZUM.CFG") != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return 0;
}
