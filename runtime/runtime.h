// The run-time state: one record per service, passed to every operation.
#pragma once

#include <cstdint>

#include "runtime/child.h"
#include "runtime/directory.h"
#include "runtime/display.h"
#include "runtime/dos_call.h"
#include "runtime/environment.h"
#include "runtime/error_codes.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "runtime/scratch.h"
#include "runtime/screen.h"
#include "runtime/search.h"
#include "runtime/strings.h"
#include "runtime/types.h"
#include "runtime/vectors.h"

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
