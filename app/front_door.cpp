// The host program's front door: --help and --version answered, the options of a
// run read, anything else refused with a short usage text, before any emulated PC
// is made.
#include "app/front_door.h"

#include <string_view>

#include "app/exit_status.h"
#include "hostpc/core/printable.h"

#ifndef ZUM_VERSION
#error "ZUM_VERSION is given by the build"
#endif

namespace zum::app {

namespace {

constexpr std::string_view kUsage =
    "Usage: zum [-C DIR] [-q] [--check]\n"
    "       zum --help | --version\n";

constexpr std::string_view kHelpBody =
    "\n"
    "zum stamps one ZIP archive comment onto every ZIP archive in a folder. It runs\n"
    "as a DOS program on an emulated PC whose drives are host folders: start it in\n"
    "the folder that holds ZUM.CFG, or name that folder with -C.\n"
    "\n"
    "  -C DIR       start as if started in DIR\n"
    "  -q, --quiet  write no screens: only refusals, failures and the summary\n"
    "  --check      tell for every archive whether it carries the comment, would\n"
    "               be stamped or would be refused, and write nothing anywhere\n"
    "  --help, --version  answer and do nothing else; each stands alone\n"
    "\n"
    "ZUM.CFG is read from the folder zum starts in (drive C:, unless a ZUM_DRIVE_\n"
    "setting puts that folder on another drive). It holds two values, either on two\n"
    "lines each ended by CR-LF, or on one line separated by a comma:\n"
    "  the folder of the archives         C:\\ZIPS\n"
    "  the file that holds the comment    C:\\COMMENT.TXT\n"
    "(C:\\ is the folder zum starts in: ZIPS and COMMENT.TXT lie there.)\n"
    "A value in double quotes may hold commas. For every *.ZIP in that folder zum\n"
    "shows its progress and runs  PKZIP.EXE -z -q NAME.ZIP < COMMENT-FILE  through\n"
    "the command interpreter; at the end it shows its credits, and below them what\n"
    "each archive came to. The archive folder must be writable: the archiver keeps\n"
    "a rollback journal beside each archive while it writes.\n"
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
    "A failure ends the run with a line such as \"Error 53 at pgm-ctr: 46\" on the\n"
    "screen (53: a file was not found; 46: while opening ZUM.CFG), and a line in\n"
    "words below it. When standard output is not a terminal, or TERM is dumb or\n"
    "unset, or the window is smaller than 80x24, the screens are written as plain\n"
    "text, so a run leaves a readable log.\n"
    "\n"
    "Exit status:\n";

// The argument as a script gave it, made safe to show.
std::string shown(const char* argument) { return argument == nullptr ? "" : hostpc::printable_text(argument); }

std::string_view word_of(const char* arg) { return arg == nullptr ? std::string_view() : std::string_view(arg); }

}  // namespace

Invocation front_door_read(int argc, const char* const* argv) {
    Invocation in;
    const auto refuse = [&](std::string why) {
        in.choice = FrontDoor::usage;
        in.refused = std::move(why);
        return in;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = word_of(argv[i]);
        if (word == "--help" || word == "--version") {
            if (argc != 2) return refuse(std::string(word) + " stands alone, without other arguments");
            in.choice = word == "--help" ? FrontDoor::help : FrontDoor::version;
        } else if (word == "-q" || word == "--quiet") {
            in.quiet = true;
        } else if (word == "--check") {
            in.check = true;
        } else if (word == "-C") {
            if (i + 1 >= argc || word_of(argv[i + 1]).empty()) return refuse("-C needs a folder: -C DIR");
            in.folders.emplace_back(argv[++i]);
        } else {
            return refuse("zum takes no argument \"" + shown(argv[i]) + "\"");
        }
    }
    return in;
}

std::string front_door_usage(const Invocation& invocation) {
    return "zum: " + invocation.refused + "\n" + std::string(kUsage) +
           "Start zum in the folder that holds ZUM.CFG, or name it with -C; see zum(1).\n";
}

std::string front_door_text(FrontDoor choice) {
    switch (choice) {
        case FrontDoor::help: {
            std::string text = std::string(kUsage) + std::string(kHelpBody);
            for (const auto& [status, words] : kStatusWords)
                text += "  " + std::to_string(status) + "  " + words + "\n";
            return text + "\nSee zum(1) for the whole story.\n";
        }
        case FrontDoor::version: return std::string("zum ") + ZUM_VERSION + "\n";
        case FrontDoor::run:
        case FrontDoor::usage: break;
    }
    return {};
}

}  // namespace zum::app
