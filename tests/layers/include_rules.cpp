// The include rule of each folder and the walk that holds every source to it. A
// quoted include is looked for as the compiler looks for it: beside the including
// file first, then from the root, then in the folders the build publishes; an
// angle include from the root and those folders, or else it is a header of the
// language or the system.
#include "tests/layers/include_rules.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <string_view>

namespace zum::layers {
namespace {

namespace fs = std::filesystem;

// What the sources of a folder may include. A folder is written from the root with
// its closing slash; a source follows the rule of the longest folder that holds it.
struct FolderRule {
    std::string_view folder;
    // The folders whose headers it may include, separated by blanks; "*" for any.
    std::string_view may_include;
    // Its code builds for a bare DOS target: of the language's headers, only those
    // a freestanding build has.
    bool freestanding;
    // Its quoted includes are written from the root ("runtime/strings.h").
    bool rooted;
};

// The arrows point one way: driver/ over runtime/ over machine/, and under the
// interface the two PCs, hostpc/ and dospc/, which nothing above it knows. Inside
// hostpc/ a folder includes only those before it: core/, then video/ and kernel/,
// then shell/, then the top folder that puts the PC together.
constexpr FolderRule kRules[] = {
    {"machine/", "machine/", true, true},
    {"runtime/", "runtime/ machine/", true, true},
    {"driver/", "driver/ runtime/ machine/", true, true},
    {"dospc/", "dospc/ machine/", true, true},
    {"hostpc/", "hostpc/ machine/", false, true},
    {"hostpc/core/", "hostpc/core/ machine/", false, true},
    {"hostpc/video/", "hostpc/video/ hostpc/core/ machine/", false, true},
    {"hostpc/kernel/", "hostpc/kernel/ hostpc/core/ machine/", false, true},
    {"hostpc/shell/", "hostpc/shell/ hostpc/kernel/ hostpc/core/ machine/", false, true},
    {"tools/pkzip/", "tools/pkzip/", false, true},
    {"app/", "*", false, true},
    {"tests/", "*", false, true},
    {"fuzz/", "*", false, true},
    {"bench/", "*", false, true},
};

constexpr std::string_view kFreestandingHeaders[] = {"cstdint", "cstddef", "type_traits", "limits",
                                                     "new",     "utility", "array"};

// The folders that the build publishes as include folders besides the root (their
// CMakeLists.txt say so): a header found through one is a header of that folder.
// Every include is written from the root now, so there are none; the check still
// looks where the compiler would if a CMakeLists.txt published one again.
constexpr std::string_view kIncludeFolders[] = {"tests/support/", "tools/pkzip/", "tests/dos/", "tests/"};

constexpr std::string_view kSourceEndings[] = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inc", ".S"};

bool starts_with_folder(std::string_view path, std::string_view folder) { return path.starts_with(folder); }

const FolderRule* rule_of(std::string_view source) {
    const FolderRule* found = nullptr;
    for (const FolderRule& rule : kRules) {
        if (starts_with_folder(source, rule.folder) &&
            (found == nullptr || rule.folder.size() > found->folder.size())) {
            found = &rule;
        }
    }
    return found;
}

std::vector<std::string_view> words(std::string_view list) {
    std::vector<std::string_view> out;
    while (!list.empty()) {
        const std::size_t blank = list.find(' ');
        out.push_back(list.substr(0, blank));
        list = blank == std::string_view::npos ? std::string_view() : list.substr(blank + 1);
    }
    return out;
}

// "runtime/ and machine/", "driver/, runtime/ and machine/".
std::string spoken_list(const std::vector<std::string_view>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

bool may_reach(const FolderRule& rule, std::string_view header) {
    for (std::string_view folder : words(rule.may_include)) {
        if (folder == "*" || starts_with_folder(header, folder)) return true;
    }
    return false;
}

// Where an include leads: a header of the tree (its path from the root), a file
// outside the tree, or nothing the tree holds.
struct Reached {
    enum class Kind { nothing, tree, outside } kind = Kind::nothing;
    std::string path;
};

Reached look_for(const fs::path& root, const std::string& candidate) {
    const std::string normal = fs::path(candidate).lexically_normal().generic_string();
    if (!fs::is_regular_file(root / normal)) return {};
    if (normal.starts_with("../") || fs::path(normal).is_absolute()) return {Reached::Kind::outside, normal};
    return {Reached::Kind::tree, normal};
}

Reached find_header(const fs::path& root, const std::string& source, const std::string& name, bool quoted) {
    if (fs::path(name).is_absolute()) {
        return fs::is_regular_file(name) ? Reached{Reached::Kind::outside, name} : Reached{};
    }
    std::vector<std::string> candidates;
    if (quoted) candidates.push_back((fs::path(source).parent_path() / name).generic_string());
    candidates.push_back(name);
    for (std::string_view folder : kIncludeFolders) candidates.push_back(std::string(folder) + name);
    for (const std::string& candidate : candidates) {
        Reached reached = look_for(root, candidate);
        if (reached.kind != Reached::Kind::nothing) return reached;
    }
    return {};
}

bool is_freestanding_header(std::string_view name) {
    return std::find(std::begin(kFreestandingHeaders), std::end(kFreestandingHeaders), name) !=
           std::end(kFreestandingHeaders);
}

std::string freestanding_list() {
    std::vector<std::string> names;
    for (std::string_view name : kFreestandingHeaders) names.push_back("<" + std::string(name) + ">");
    return spoken_list(std::vector<std::string_view>(names.begin(), names.end()));
}

// What is wrong with one include of a source under rule, or nothing.
std::string judge(const fs::path& root, const std::string& source, const FolderRule& rule, const std::string& written,
                  const std::string& name, bool quoted) {
    const Reached reached = find_header(root, source, name, quoted);
    const std::string folder(rule.folder);
    if (reached.kind == Reached::Kind::outside) return written + " leads out of the tree, to " + reached.path;
    if (reached.kind == Reached::Kind::tree) {
        if (!may_reach(rule, reached.path)) {
            return written + " reaches " + reached.path + ", but " + folder + " may include only " +
                   spoken_list(words(rule.may_include));
        }
        if (rule.rooted && (!quoted || name != reached.path)) {
            return written + " reaches " + reached.path + ": " + folder +
                   " writes a header of the tree in quotes from the root, as \"" + reached.path + "\"";
        }
        return {};
    }
    if (quoted) return written + " names no header of the tree (a header of the system is written <...>)";
    if (rule.freestanding && !is_freestanding_header(name)) {
        return written + " is no freestanding header: " + folder +
               " builds for a bare DOS target and may include only " + freestanding_list() + " of the language";
    }
    return {};
}

bool is_source(const fs::path& file) {
    const std::string ending = file.extension().string();
    return std::find(std::begin(kSourceEndings), std::end(kSourceEndings), ending) != std::end(kSourceEndings);
}

void check_source(const fs::path& root, const std::string& source, std::vector<std::string>& breaches) {
    const FolderRule* rule = rule_of(source);
    if (rule == nullptr) {
        breaches.push_back(source +
                           ": no include rule for its folder (the rules are in tests/layers/include_rules.cpp)");
        return;
    }
    static const std::regex directive(R"(^\s*#\s*include\b\s*(.*)$)");
    static const std::regex header(R"(^(["<])([^">]+)[">].*$)");
    std::ifstream in(root / source);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::smatch d, h;
        if (!std::regex_match(line, d, directive)) continue;
        const std::string rest = d[1];
        std::string breach;
        if (!std::regex_match(rest, h, header)) {
            breach = "#include " + rest + " is no \"...\" or <...> include, which the check cannot follow";
        } else {
            const bool quoted = h[1] == "\"";
            const std::string name = h[2];
            const std::string written = "#include " + (quoted ? "\"" + name + "\"" : "<" + name + ">");
            breach = judge(root, source, *rule, written, name, quoted);
        }
        if (!breach.empty()) breaches.push_back(source + ":" + std::to_string(number) + ": " + breach);
    }
}

}  // namespace

std::vector<std::string> check_tree(const std::filesystem::path& root) {
    std::vector<std::string> sources;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (it->is_directory()) {
            if (path.filename().string().starts_with(".") || fs::exists(path / "CMakeCache.txt")) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file() && is_source(path)) sources.push_back(path.lexically_relative(root).generic_string());
    }
    std::sort(sources.begin(), sources.end());
    std::vector<std::string> breaches;
    for (const std::string& source : sources) check_source(root, source, breaches);
    return breaches;
}

}  // namespace zum::layers
