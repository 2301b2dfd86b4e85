// The emulated PC's 8.3 view over any host names: every name the view shows is a
// DOS name (1 to 8 characters, a full stop and up to 3 more, no blank, none of the
// characters DOS keeps for itself, no control byte, and no "-" first, which a host
// program would take for an option), no two of a folder are the same
// without regard to letter case, each one leads back to its own host entry when DOS
// looks it up, and the view is the same when the folder is read again. An alias
// ends in the host name's own extension whole (in upper case), or in one marked
// with "~" as cut: never in an extension the host name only begins with.
//
// Input: host names separated by "/" or a zero byte (the two bytes no host name can
// hold); a name that begins with 01h becomes a folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "hostpc/kernel/drives.h"
#include "hostpc/kernel/short_names.h"
#include "tests/support/test_pc.h"

namespace {

bool is_forbidden(unsigned char c) {
    static const std::string kReserved = "<>|\"+,;=[]*?/\\:";
    return c < 0x20 || c == 0x7F || c == ' ' || kReserved.find(static_cast<char>(c)) != std::string::npos;
}

bool is_valid_dos_name(const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::string stem = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
    if (dot != std::string::npos && extension.empty()) return false;
    if (extension.find('.') != std::string::npos) return false;
    for (char c : stem + extension) {
        if (is_forbidden(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::vector<std::string> names_of(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names(1);
    for (std::size_t i = 0; i < size && names.size() <= 64; ++i) {
        if (data[i] == '/' || data[i] == 0) {
            names.emplace_back();
        } else if (names.back().size() < 255) {
            names.back().push_back(static_cast<char>(data[i]));
        }
    }
    return names;
}

// Whether an alias's extension is the host name's whole, or marked as cut.
bool extension_kept_or_marked(const std::string& host_name, const std::string& alias) {
    const std::size_t dot = alias.find('.');
    if (dot == std::string::npos) return true;
    const std::string extension = alias.substr(dot + 1);
    if (extension.back() == '~') return true;
    const std::size_t host_dot = host_name.rfind('.');
    return host_dot != std::string::npos && zum::hostpc::upper(host_name.substr(host_dot + 1)) == extension;
}

std::vector<std::string> dos_names(const zum::hostpc::FolderView& view) {
    std::vector<std::string> out;
    for (const auto& e : view.entries) out.push_back(e.host_name + "/" + e.dos_name);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zum::test::TempFolder folder;
    for (const std::string& name : names_of(data, size)) {
        if (name.empty() || name == "." || name == ".." || name == "\x01") continue;
        std::error_code ignored;
        if (name[0] == '\x01') {
            std::filesystem::create_directory(folder.path() / name, ignored);
        } else {
            std::ofstream(folder.path() / name) << name;
        }
    }

    const zum::hostpc::FolderView first = zum::hostpc::read_folder_view(folder.path(), true);
    const zum::hostpc::FolderView second = zum::hostpc::read_folder_view(folder.path(), true);
    if (first.error != 0 || dos_names(first) != dos_names(second)) std::abort();

    zum::hostpc::PcSettings settings;
    settings.drives[2] = folder.path();
    zum::hostpc::Drives drives(settings);
    std::set<std::string> seen;
    for (const auto& e : first.entries) {
        if (!is_valid_dos_name(e.dos_name) || e.dos_name[0] == '-') std::abort();
        if (!seen.insert(zum::hostpc::upper(e.dos_name)).second) std::abort();
        if (e.dos_name != e.host_name && !extension_kept_or_marked(e.host_name, e.dos_name)) std::abort();
        const zum::hostpc::Resolved r = drives.resolve(drives.parse("C:\\" + e.dos_name));
        if (!r.entry || r.entry->host_name != e.host_name || r.entry->dos_name != e.dos_name) std::abort();
        if ((e.attribute & zum::hostpc::kAttrDirectory) != 0) {
            const zum::hostpc::Resolved inside = drives.resolve(drives.parse("C:\\" + e.dos_name + "\\"));
            if (!inside.folder_found || inside.folder != folder.path() / e.host_name) std::abort();
        }
    }
    return 0;
}
