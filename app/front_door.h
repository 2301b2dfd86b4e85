// What the host program answers at its front door, before any run: a person who
// types "zum --help" or "zum --version" reads an answer and starts nothing, and the
// few options a run takes are read.
#pragma once

#include <string>
#include <vector>

namespace zum::app {

enum class FrontDoor { run, help, version, usage };

// What the command line asks for.
struct Invocation {
    FrontDoor choice = FrontDoor::run;
    std::vector<std::string> folders;  // -C DIR, in order: each taken from the one before
    bool check = false;                // --check
    bool quiet = false;                // -q, --quiet
    std::string refused;               // for a usage error: the argument, and what is wrong with it
};

// The options: -C DIR, -q or --quiet, --check; --help and --version stand alone.
// Any other argument, or one of these where it does not fit, is a usage error: a
// script that says "zum -n" or "zum FOLDER" means something zum does not do, so it
// stamps nothing.
Invocation front_door_read(int argc, const char* const* argv);

// The text written to standard output for help or version.
std::string front_door_text(FrontDoor choice);

// The short text for a usage error, for standard error.
std::string front_door_usage(const Invocation& invocation);

}  // namespace zum::app
