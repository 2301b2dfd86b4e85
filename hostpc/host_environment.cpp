// The settings of the emulated PC made from the host: the drives mounted by
// ZUM_DRIVE_x, the start drive and 8.3 path, the environment with its COMSPEC.
#include "hostpc/host_environment.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostpc/core/printable.h"
#include "hostpc/kernel/short_names.h"
#include "hostpc/video/host_terminal.h"
#include "machine/bytes.h"

namespace zum::hostpc {

namespace {

constexpr const char* kDrivePrefix = "ZUM_DRIVE_";

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The folders of PATH, a relative one taken from the start folder: the programs
// start in the archive folder, where it would name another folder than the one
// the user meant and the search looked at.
std::vector<std::filesystem::path> split_path(const std::string& path, const std::filesystem::path& start_folder) {
    std::vector<std::filesystem::path> folders;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t to = path.find(':', from);
        const std::string part = path.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (!part.empty()) folders.push_back((start_folder / part).lexically_normal());
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return folders;
}

// The DOS path of a host folder below a drive's folder: each component by the name
// the folder's 8.3 view gives it, so a long or odd host name becomes its alias.
std::string dos_path_below(const std::filesystem::path& root, const std::filesystem::path& folder) {
    std::string dos;
    std::filesystem::path at = root;
    for (const auto& part : folder.lexically_relative(root)) {
        if (part == ".") continue;
        std::string name = upper(part.string());
        for (const auto& e : read_folder_view(at, at == root).entries) {
            if (e.host_name == part.string()) name = e.dos_name;
        }
        if (!dos.empty()) dos += '\\';
        dos += name;
        at /= part;
    }
    return dos;
}

// A host folder as an absolute path, its links resolved where the host lets them
// be: a folder below one that cannot be entered, or a path longer than the host
// allows, is kept as it was written (made absolute against the start folder), and
// using it later is DOS's error for it.
std::filesystem::path host_folder(const std::filesystem::path& written, const std::filesystem::path& start_folder) {
    const std::filesystem::path absolute = written.is_absolute() ? written : start_folder / written;
    std::error_code unresolved;
    auto resolved = std::filesystem::weakly_canonical(absolute, unresolved);
    return unresolved ? absolute.lexically_normal() : resolved;
}

// A COMSPEC that names its program relative to a current directory (no drive, or
// no path from a drive's root) as a full DOS path from where zum starts: when the
// program runs it, the current directory is the archive folder, where anyone who
// may write there would choose what runs. A host path ("/...") and a full DOS path
// stay as they are.
std::string comspec_from_start(const std::string& value, char start_drive, const std::string& start_directory) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (value.empty() || value[0] == '/') return value;
    const bool has_drive = value.size() >= 2 && value[1] == ':';
    const std::string rest = has_drive ? value.substr(2) : value;
    if (has_drive && !rest.empty() && separator(rest[0])) return value;
    const char drive = has_drive ? upper_ascii(value[0]) : start_drive;
    if (!rest.empty() && separator(rest[0])) return std::string{drive, ':'} + rest;
    const bool below = drive == upper_ascii(start_drive) && !start_directory.empty();
    return std::string{drive, ':', '\\'} + (below ? start_directory + "\\" : "") + rest;
}

bool inside(const std::filesystem::path& root, const std::filesystem::path& folder) {
    const auto rel = folder.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

std::string start_folder_refusal(int error, std::size_t path_length) {
    switch (error) {
        case ENOENT: return "the folder zum starts in has been removed: start zum in a folder that exists";
        case ENAMETOOLONG:
            return "the folder zum starts in has a path " +
                   (path_length > 0 ? "of " + std::to_string(path_length) + " bytes, " : std::string()) +
                   "longer than the host allows (" + std::to_string(PATH_MAX - 1) +
                   "): start zum in a folder with a shorter path";
        default: return std::string("the folder zum starts in cannot be found: ") + std::strerror(error);
    }
}

std::optional<std::filesystem::path> host_start_folder(std::string& refusal) {
    std::error_code error;
    auto folder = std::filesystem::current_path(error);
    if (!error) return folder;
    refusal = start_folder_refusal(error.value(), 0);
    return std::nullopt;
}

PcSettings settings_from_host(char** environ, const std::filesystem::path& start,
                              const std::filesystem::path& program_folder, std::string* refusal) {
    PcSettings s;
    // The start folder is drive C (or lies on a mounted drive): a path the host
    // cannot take whole would make every file on it unreachable.
    if (start.native().size() >= PATH_MAX) {
        if (refusal != nullptr) *refusal = start_folder_refusal(ENAMETOOLONG, start.native().size());
        return s;
    }
    const std::filesystem::path start_folder = host_folder(start, start);
    bool has_comspec = false;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        if (starts_with(entry, "COMSPEC=")) has_comspec = true;
        if (starts_with(entry, "PATH=")) s.path_folders = split_path(entry.substr(5), start_folder);
        if (starts_with(entry, kDrivePrefix) && entry.size() > 12 && entry[11] == '=') {
            const char letter = upper_ascii(entry[10]);
            if (letter >= 'A' && letter <= 'Z' && letter != 'Z') {
                s.drives[static_cast<std::size_t>(letter - 'A')] = host_folder(entry.substr(12), start_folder);
            }
        }
        s.environment.push_back(entry);
    }
    if (!has_comspec) s.environment.emplace_back("COMSPEC=Z:\\COMMAND.COM");

    // The start folder lies on the mounted drive whose folder holds it most
    // closely; only when no mount holds it is it drive C's root, by default.
    std::size_t best = 0;
    bool on_a_mount = false;
    for (std::size_t d = 0; d < 26; ++d) {
        if (!s.drives[d]) continue;
        const auto& root = *s.drives[d];
        if ((root == start_folder || inside(root, start_folder)) && root.string().size() >= best) {
            best = root.string().size();
            on_a_mount = true;
            s.start_drive = static_cast<char>('A' + d);
            s.start_directory = dos_path_below(root, start_folder);
        }
    }
    if (!on_a_mount && s.drives[2] && refusal != nullptr) {
        *refusal = "the folder zum starts in, " + printable_text(start_folder.native()) +
                   ", lies on no drive, and ZUM_DRIVE_C names another folder (" +
                   printable_text(s.drives[2]->native()) + "): start zum inside a mounted folder, or mount this one";
    }
    if (refusal != nullptr && !refusal->empty()) return s;
    if (!s.drives[2]) s.drives[2] = start_folder;
    if (!on_a_mount) {
        s.start_drive = 'C';
        s.start_directory.clear();
    }
    for (auto& entry : s.environment) {
        if (starts_with(entry, "COMSPEC="))
            entry = "COMSPEC=" + comspec_from_start(entry.substr(8), s.start_drive, s.start_directory);
    }
    s.program_folder = program_folder;
    s.display_fd = STDOUT_FILENO;
    // The screens are drawn only on a terminal that takes cursor addressing and
    // colours; anything else gets the plain log. Where the terminal's cursor stands
    // is asked only when the screens are drawn.
    const char* term = std::getenv("TERM");
    const TerminalFacts facts = terminal_facts(STDOUT_FILENO, STDIN_FILENO, term);
    s.display_is_terminal = facts.can_draw;
    s.terminal_erases_in_colour = terminal_erases_in_colour(std::getenv("STY"), std::getenv("TMUX"));
    if (facts.window) {
        s.terminal_rows = facts.window->rows;
        s.terminal_columns = facts.window->columns;
    }
    if (facts.cursor) {
        s.terminal_cursor_row = facts.cursor->row;
        s.terminal_cursor_column = facts.cursor->column;
    }
    return s;
}

}  // namespace zum::hostpc
