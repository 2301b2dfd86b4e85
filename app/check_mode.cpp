// The look before a check: the interpreter, and the archiver it would find.
#include "app/check_mode.h"

#include <sys/stat.h>

#include <string_view>

#include "hostpc/core/printable.h"
#include "hostpc/kernel/drives.h"
#include "hostpc/shell/command_interpreter.h"

namespace zum::app {

namespace {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat one {};
    struct stat other {};
    return ::stat(a.c_str(), &one) == 0 && ::stat(b.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

}  // namespace

std::string check_refusal(const hostpc::PcSettings& settings) {
    static constexpr std::string_view kComspec = "COMSPEC=";
    for (const auto& entry : settings.environment) {
        if (entry.compare(0, kComspec.size(), kComspec) != 0) continue;
        // Only the first COMSPEC entry counts, since the loop breaks after it. With no such entry
        // the loop falls through and the archiver is still looked up.
        const std::string interpreter = entry.substr(kComspec.size());
        if (!hostpc::Drives::is_interpreter_path(interpreter))
            return "COMSPEC names " + hostpc::printable_text(interpreter) +
                   ", and a check runs no command interpreter but the built-in Z:\\COMMAND.COM";
        break;
    }
    const std::filesystem::path stand_in = settings.program_folder / "PKZIP.EXE";
    hostpc::InterpreterSetting look;
    // This callback answers every DOS path with nothing, so the rehearsal has only the host
    // folders listed below to go by.
    look.host_path = [](const std::string&, hostpc::Existence) { return std::optional<std::filesystem::path>(); };
    look.search_folders = settings.path_folders;
    // The program folder goes last, behind the folders of PATH, so that another PKZIP.EXE on PATH
    // is found first here and refused.
    look.search_folders.push_back(settings.program_folder);
    const auto found = hostpc::interpreter_find_program(look, "PKZIP.EXE");
    if (!found || !same_file(*found, stand_in))
        return "a check runs no archiver but the stand-in beside zum (" + hostpc::printable_text(stand_in.native()) +
               "), and " +
               (found ? "PATH leads to " + hostpc::printable_text(found->native()) + " first"
                      : std::string("that one is not there"));
    return "";
}

}  // namespace zum::app
