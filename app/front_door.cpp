// The host program's front door: --help and --version answered, any other
// argument refused with a short usage text, before any emulated PC is made.
#include "front_door.h"

#include <string_view>

#ifndef ZUM_VERSION
#error "ZUM_VERSION is given by the build"
#endif

namespace zum::app {

namespace {

// Sorts the command line into help, version, usage or a plain run, and supplies the text that goes
// with each answer. front_door_choice only classifies; the caller then takes the help or version
// text from front_door_text, or passes the offending argument to front_door_usage. Nothing here
// prints or exits.
constexpr std::string_view kHelp =
    "Usage: zum\n"
    "       zum --help | --version\n"
    "\n"
    "zum stamps one ZIP archive comment onto every ZIP archive in a folder. It runs\n"
    "as a DOS program on an emulated PC whose drives are host folders, and reads no\n"
    "command line: start it in the folder that holds ZUM.CFG.\n"
    "\n"
    "ZUM.CFG is read from the folder zum starts in (drive C:, unless a ZUM_DRIVE_\n"
    "setting puts that folder on another drive). It holds two values, either on two\n"
    "lines each ended by CR-LF, or on one line separated by a comma:\n"
    "  the folder of the archives         C:\\ZIPS\n"
    "  the file that holds the comment    C:\\COMMENT.TXT\n"
    "(C:\\ is the folder zum starts in: ZIPS and COMMENT.TXT lie there.)\n"
    "A value in double quotes may hold commas. For every *.ZIP in that folder zum\n"
    "shows its progress and runs  PKZIP.EXE -z -q NAME.ZIP < COMMENT-FILE  through\n"
    "the command interpreter; at the end it shows its credits.\n"
    "\n"
    "Environment:\n"
    "  ZUM_DRIVE_A .. ZUM_DRIVE_Y  mount a host folder as that drive; drive C: is\n"
    "                              the folder zum starts in by default\n"
    "  COMSPEC      the command interpreter; without it the built-in Z:\\COMMAND.COM,\n"
    "               which finds PKZIP.EXE in the current folder, on PATH or\n"
    "               beside zum\n"
    "  87           Y or N: use a numeric coprocessor, or not (T and F work too)\n"
    "  CGASNOWCHK   Y or N: wait for the retrace on a colour card to avoid snow\n"
    "  HERC         Y: count a monochrome card as a Hercules card\n"
    "  VGA          Y: count an EGA as a VGA\n"
    "\n"
    "A failure ends the run with a line such as \"Error 53 at pgm-ctr: 152\" on the\n"
    "screen (53: a file was not found). When standard output is not a terminal, or\n"
    "TERM is dumb or unset, or the window is smaller than 80x25, the screens are\n"
    "written as plain text, so a run leaves a readable log.\n"
    "\n"
    "Exit status:\n"
    "  0  every archive was stamped (or there was none)\n"
    "  1  the run ended with an error report, or zum refused to start\n"
    "  2  an argument other than --help or --version; nothing was done\n"
    "  3  the run went to its end, but an archiver run failed\n"
    "  4  every run was done, but the log could not be written (a full disk)\n"
    "\n"
    "See zum(1) for the whole story.\n";

// The null test must come first, since building a string_view from a null pointer is undefined.
// The match is exact and case-sensitive, so "--HELP" or "--help=all" is not taken.
bool is_word(const char* arg, std::string_view word) { return arg != nullptr && std::string_view(arg) == word; }

}  // namespace

// The first known word wins wherever it stands: "zum x --version" gives the version, and "zum
// --version --help" does too. Only when none is found does the presence of an argument decide
// between usage and a run.
FrontDoor front_door_choice(int argc, const char* const* argv) {
    // Counting starts at 1 because argv[0] is the program's own name.
    for (int i = 1; i < argc; ++i) {
        if (is_word(argv[i], "--help")) return FrontDoor::help;
        if (is_word(argv[i], "--version")) return FrontDoor::version;
    }
    return argc > 1 ? FrontDoor::usage : FrontDoor::run;
}

// A null argument is allowed and leaves the place after "not: " empty.
std::string front_door_usage(const char* argument) {
    std::string text = "zum: zum takes no arguments but --help and --version; not: ";
    // The argument as a script gave it, its control bytes made visible.
    for (const char* c = argument; c != nullptr && *c != '\0'; ++c) {
        // Where char is signed, a byte such as 0xC3 would be negative and fall under the test for
        // control bytes. As unsigned it passes through, so UTF-8 names stay readable.
        const auto b = static_cast<unsigned char>(*c);
        // A line feed or an escape in the argument could break the message or steer the terminal:
        // "a", line feed, "b" is shown as "a?b".
        if (b < 0x20 || b == 0x7F) {
            text += '?';
        } else {
            text += *c;
        }
    }
    text += "\nUsage: zum\n       zum --help | --version\nStart zum in the folder that holds ZUM.CFG; see zum(1).\n";
    return text;
}

// Run and usage give an empty string. The usage text needs the argument, which this function does
// not receive, so it comes from front_door_usage.
std::string front_door_text(FrontDoor choice) {
    switch (choice) {
        case FrontDoor::help: return std::string(kHelp);
        // The first literal is made a std::string because two plain literals cannot be joined with
        // +.
        case FrontDoor::version: return std::string("zum ") + ZUM_VERSION + "\n";
        case FrontDoor::run:
        case FrontDoor::usage: break;
    }
    return {};
}

}  // namespace zum::app
