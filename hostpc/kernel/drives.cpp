// The emulated DOS's drives: the mounted folders, the current drive and directory,
// DOS paths taken apart and followed through the 8.3 views of their folders.
#include "hostpc/kernel/drives.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "hostpc/core/printable.h"
#include "machine/bytes.h"

namespace zum::hostpc {

namespace {

constexpr int kDefaultDriveCount = 5;  // A to E, as DOS sets up by default

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> split_components(const std::string& path) {
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (is_separator(c)) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Works "." and ".." out against the folders so far; false when ".." would go
// above the root.
bool step_into(std::vector<std::string>& folders, const std::string& component) {
    if (component == ".") return true;
    if (component == "..") {
        if (folders.empty()) return false;
        folders.pop_back();
        return true;
    }
    folders.push_back(component);
    return true;
}

// Whether a name given in a DOS path may be looked up among the host names: only
// one that could stand in a command line as it is. A name with a blank, a control
// byte or a byte the interpreter splits a line at ("<", ">", "|") is reached by its
// 8.3 alias alone, so that a path the program accepts is one the interpreter's
// redirection reads the same way.
bool fits_a_command_line(const std::string& name) {
    return std::none_of(name.begin(), name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c <= ' ' || c == 0x7F || c == '<' || c == '>' || c == '|';
    });
}

bool lies_inside(const std::filesystem::path& root, const std::string& target) {
    const auto rel = std::filesystem::path(target).lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

Drives::Drives(const PcSettings& settings, RunListener* events) : roots_(settings.drives), events_(events) {
    for (int d = 0; d < 26; ++d) {
        if (roots_[static_cast<std::size_t>(d)]) {
            std::error_code ignored;
            resolved_roots_[static_cast<std::size_t>(d)] =
                std::filesystem::weakly_canonical(*roots_[static_cast<std::size_t>(d)], ignored);
        }
    }
    for (int d = 0; d < 26; ++d) {
        if (roots_[static_cast<std::size_t>(d)]) {
            current_ = d;
            break;
        }
    }
    const int start = upper_ascii(settings.start_drive) - 'A';
    if (start >= 0 && start < 26 && mounted(start)) current_ = start;
    if (!mounted(current_)) return;
    std::vector<std::string> wanted;
    if (!settings.start_directory.empty()) {
        for (auto& part : split_components(settings.start_directory)) {
            if (!part.empty()) wanted.push_back(part);
        }
    }
    std::vector<std::string> dos_names;
    if (host_folder(current_, wanted, &dos_names)) cwd_[static_cast<std::size_t>(current_)] = dos_names;
}

int Drives::logical_count() const {
    int count = kDefaultDriveCount;
    for (int d = 0; d < 26; ++d) {
        if (roots_[static_cast<std::size_t>(d)]) count = std::max(count, d + 1);
    }
    return count;
}

bool Drives::mounted(int drive) const {
    return drive >= 0 && drive < 26 && roots_[static_cast<std::size_t>(drive)].has_value();
}

bool Drives::select(int drive) {
    if (drive >= logical_count() || !mounted(drive)) return false;
    current_ = drive;
    return true;
}

std::string Drives::current_directory(int drive) const {
    std::string path;
    for (const auto& folder : cwd_[static_cast<std::size_t>(drive)]) {
        if (!path.empty()) path += '\\';
        path += folder;
    }
    return path;
}

void Drives::set_current_folders(int drive, std::vector<std::string> folders) {
    cwd_[static_cast<std::size_t>(drive)] = std::move(folders);
}

bool Drives::is_interpreter_path(const std::string& dos_path) {
    static constexpr std::string_view kInterpreter = "Z:\\COMMAND.COM";
    if (dos_path.size() != kInterpreter.size()) return false;
    for (std::size_t i = 0; i < dos_path.size(); ++i) {
        const char c = is_separator(dos_path[i]) ? '\\' : upper_ascii(dos_path[i]);
        if (c != kInterpreter[i]) return false;
    }
    return true;
}

DosDevice Drives::device_of(const std::string& component) {
    std::string base = upper(component.substr(0, component.find('.')));
    // DOS takes a device name with a colon behind it ("NUL:") for the device.
    if (base.size() > 1 && base.back() == ':') base.pop_back();
    static const std::pair<const char*, DosDevice> kDevices[] = {
        {"CON", DosDevice::con},  {"NUL", DosDevice::nul},  {"AUX", DosDevice::aux},  {"PRN", DosDevice::prn},
        {"LPT1", DosDevice::lpt}, {"LPT2", DosDevice::lpt}, {"LPT3", DosDevice::lpt}, {"COM1", DosDevice::com},
        {"COM2", DosDevice::com}, {"COM3", DosDevice::com}, {"COM4", DosDevice::com},
    };
    for (const auto& [name, device] : kDevices) {
        if (base == name) return device;
    }
    return DosDevice::none;
}

DosPath Drives::parse(const std::string& dos_path) const {
    DosPath p;
    std::string rest = dos_path;
    p.drive = current_;
    if (rest.size() >= 2 && rest[1] == ':') {
        const char letter = upper_ascii(rest[0]);
        p.drive = letter >= 'A' && letter <= 'Z' ? letter - 'A' : 26;
        rest = rest.substr(2);
    }
    const bool absolute = !rest.empty() && is_separator(rest[0]);
    if (!absolute && mounted(p.drive)) p.folders = cwd_[static_cast<std::size_t>(p.drive)];
    std::vector<std::string> parts = split_components(absolute ? rest.substr(1) : rest);
    p.last = parts.back();
    parts.pop_back();
    for (const auto& part : parts) {
        if (part.empty() || !step_into(p.folders, part)) p.bad = true;
    }
    // A path that ends in "." or ".." names a folder, as one that ends in "\" does.
    if (p.last == "." || p.last == "..") {
        if (!step_into(p.folders, p.last)) p.bad = true;
        p.last.clear();
    }
    return p;
}

bool Drives::seen_in(int drive, const std::filesystem::path& folder, const DosEntry& entry) const {
    if (entry.error != 0) return false;
    if (!entry.link) return true;
    if (entry.link_target.empty()) return false;
    std::error_code unknown;
    const auto real_folder = std::filesystem::canonical(folder, unknown);
    return !unknown && lies_inside(real_folder, entry.link_target) &&
           lies_inside(resolved_roots_[static_cast<std::size_t>(drive)], entry.link_target);
}

bool Drives::holds_real_path(int drive, const std::filesystem::path& real) const {
    return mounted(drive) && lies_inside(real_root(drive), real.native());
}

std::optional<DosEntry> Drives::find(int drive, const std::filesystem::path& folder, bool is_root,
                                     const std::string& name, int* error) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return folders_.look_up_twice(
        folder, [&](bool second_look) { return find_once(drive, folder, is_root, name, error, second_look); });
}

std::optional<std::optional<DosEntry>> Drives::find_once(int drive, const std::filesystem::path& folder, bool is_root,
                                                         const std::string& name, int* error, bool second_look) {
    FolderView& view = folders_.view(folder, is_root);
    const std::string wanted = upper(name);
    // The 8.3 name without regard to case (no two entries share it in upper case,
    // so an exact one is found the same way), then the host name as it is and
    // without regard to case.
    const auto look_up = [&](std::size_t way) {
        switch (way) {
            case 0: return entry_of_upper_dos_name(view, wanted);
            case 1: return entry_of_host_name(view, name);
            default: return entry_of_upper_host_name(view, wanted);
        }
    };
    // A DOS name given in this run to a host name that has gone names nothing now:
    // never another host file whose name happens to be that text.
    const FolderNames* names = folders_.names(folder);
    const std::string* owner = names != nullptr ? names->host_name_of(wanted) : nullptr;
    const std::size_t ways = fits_a_command_line(name) ? 3 : 1;
    for (std::size_t way = 0; way < ways; ++way) {
        const std::size_t found = look_up(way);
        if (found == FolderView::kNone) continue;
        if (found == FolderView::kSeveral) {
            refuse_ambiguous(folder, view, wanted);
            break;
        }
        DosEntry& entry = view.entries[found];
        if (owner != nullptr && *owner != entry.host_name) break;
        examine_entry(folder, entry);
        if (entry.gone) {
            if (!second_look) return std::nullopt;
            return std::optional<DosEntry>{};
        }
        // An entry the host could not examine is one DOS cannot reach: its error
        // (a path too long for the host is path not found) says why.
        if (entry.error != 0 && error != nullptr) *error = entry.error;
        if (entry.error != 0 || !seen_in(drive, folder, entry)) return std::optional<DosEntry>{};
        return std::optional<DosEntry>{entry};
    }
    // A folder that could not be read (to its end) has not said the name is missing.
    if (error != nullptr) *error = view.error;
    return std::optional<DosEntry>{};
}

void Drives::refuse_ambiguous(const std::filesystem::path& folder, const FolderView& view, const std::string& name) {
    const std::string told = folder.native() + '\0' + name;
    if (events_ == nullptr || std::find(refused_.begin(), refused_.end(), told) != refused_.end()) return;
    refused_.push_back(told);
    std::vector<const DosEntry*> matching;
    for (const DosEntry& e : view.entries) {
        if (upper(e.host_name) == name) matching.push_back(&e);
    }
    std::string hosts, aliases;
    for (std::size_t i = 0; i < matching.size(); ++i) {
        const char* between = i == 0 ? "" : i + 1 == matching.size() ? " and " : ", ";
        const char* before_alias = i == 0 ? "" : i + 1 == matching.size() ? " or " : ", ";
        hosts += between + ('"' + printable_text(matching[i]->host_name) + '"');
        aliases += before_alias + matching[i]->dos_name;
    }
    events_->pc_refused(PcRefusal{"the DOS name " + printable_text(name) + " matches " + hosts + " in " +
                                  printable_text(folder.string()) +
                                  ", which differ only in letter case, and none of them exactly: write " + aliases +
                                  " (their DOS names) instead"});
}

std::optional<std::filesystem::path> Drives::host_folder(int drive, const std::vector<std::string>& folders,
                                                         std::vector<std::string>* dos_names, int* error,
                                                         bool* through_link) {
    if (!mounted(drive)) return std::nullopt;
    std::filesystem::path at = root(drive);
    bool is_root = true;
    for (const auto& component : folders) {
        const auto e = find(drive, at, is_root, component, error);
        if (!e || (e->attribute & kAttrDirectory) == 0) return std::nullopt;
        at /= e->host_name;
        is_root = false;
        if (through_link != nullptr && e->link) *through_link = true;
        if (dos_names != nullptr) dos_names->push_back(e->dos_name);
    }
    return at;
}

Resolved Drives::resolve(const DosPath& path) {
    Resolved r;
    r.drive = path.drive;
    if (path.bad || !mounted(path.drive)) return r;
    const auto folder = host_folder(path.drive, path.folders, &r.dos_folders, &r.error, &r.through_link);
    if (!folder) return r;
    r.folder = *folder;
    r.folder_found = true;
    if (path.last.empty()) return r;
    r.device = device_of(path.last);
    if (r.device == DosDevice::none) r.entry = find(path.drive, r.folder, path.folders.empty(), path.last, &r.error);
    if (r.entry && r.entry->link) r.through_link = true;
    return r;
}

}  // namespace zum::hostpc
