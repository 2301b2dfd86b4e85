// The run-time state: one record per service, passed to every operation.
#pragma once

#include <cstdint>

#include "child.h"
#include "directory.h"
#include "display.h"
#include "dos_call.h"
#include "environment.h"
#include "error_codes.h"
#include "errors.h"
#include "files.h"
#include "program.h"
#include "scratch.h"
#include "screen.h"
#include "search.h"
#include "strings.h"
#include "types.h"
#include "vectors.h"

namespace zum {

// The driver's variables: cleared by program_start.
struct DriverVariables {
    void* base;
    std::uint16_t size;
};

struct Runtime {
    Machine* pc;
    MachineFacts facts;
    ErrorState error;
    VectorSave vectors;
    DosCallState dos;
    StringSpace strings;
    ScratchBuffer scratch;
    FileList files;
    SearchState search;
    ScreenState screen;
    ChildState child;
    DriverVariables variables;
};

// The driver marks each call that can fail with its own position in the driver.
inline void at(Runtime& rt, std::uint16_t position) { rt.error.call_site = position; }

}  // namespace zum
