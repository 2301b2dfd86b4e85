// What the host program answers at its front door, before any run: a person who
// types "zum --help" or "zum --version" reads an answer and starts nothing.
#pragma once

#include <string>

namespace zum::app {

enum class FrontDoor { run, help, version };

// The program reads no command line; only these two words are answered, wherever
// they stand among the arguments. Anything else is ignored and the program runs.
FrontDoor front_door_choice(int argc, const char* const* argv);

// The text written to standard output for help or version.
std::string front_door_text(FrontDoor choice);

}  // namespace zum::app
