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

}  // namespace zum::app
