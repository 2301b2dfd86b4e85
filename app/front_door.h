// What the host program answers at its front door, before any run: a person who
// types "zum --help" or "zum --version" reads an answer and starts nothing.
#pragma once

#include <string>

namespace zum::app {

enum class FrontDoor { run, help, version, usage };

// The program reads no command line; only these two words are answered, wherever
// they stand among the arguments (the first of them wins). Any other argument is
// a usage error: a script that says "zum -n" or "zum FOLDER" means something zum
// does not do, so it stamps nothing.
FrontDoor front_door_choice(int argc, const char* const* argv);

// The text written to standard output for help or version.
std::string front_door_text(FrontDoor choice);

// The short text for a usage error, for standard error: the first argument that
// zum does not take, and how zum is called.
std::string front_door_usage(const char* argument);

// The host program's exit statuses, for scripts and schedulers. ZUM.COM on DOS
// always returns 0, as DOS callers expect.
enum ExitStatus : int {
    kExitDone = 0,           // every archive stamped (or none to stamp)
    kExitError = 1,          // the run ended with an error report, or zum refused to start
    kExitUsage = 2,          // an argument zum does not take; nothing was done
    kExitArchiverFailed = 3  // the run went to its end, but an archiver run failed
};

}  // namespace zum::app
