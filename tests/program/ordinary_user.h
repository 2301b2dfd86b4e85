// Whether the tests that switch to the ordinary user uid 65534 can run here at
// all: in a machine whose own folders are closed to other users (a root kept mode
// 700, a checkout below a home or a folder of mode 700 such as mktemp -d makes),
// that user cannot reach zum or the stand-in, and the cases would test the machine
// instead of zum. A shell of that user asks, for both programs: setpriv itself
// still starts a program on a path its new user cannot reach.
#pragma once

#include "tests/support/host_command.h"

namespace zum::test {

inline bool ordinary_user_runs_zum() {
    static const bool runs =
        run_host_command(
            {.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                      "test -x \"$0\" && test -x \"$1\" && exec \"$0\" --version", ZUM_PATH, ZUM_ARCHIVER_PATH}})
            .exit_code == 0;
    return runs;
}

}  // namespace zum::test
