// The built-in interpreter over any command tail. The split is checked against a
// plain model of it (words end at blanks, tabs, "<" and ">"; the word after a "<",
// ">" or ">>" is that redirection's target and never an argument), and the tail
// is run in a folder whose only program is PKZIP.EXE, which logs its arguments: no
// other program ever runs, it runs only when the line names it, with the words of
// the line up to its first zero byte (a run ends the line there, as a DOS path ends,
// and no host argument can hold one), and nothing is created outside the folder.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hostpc/kernel/drives.h"
#include "hostpc/shell/command_interpreter.h"
#include "tests/support/test_pc.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

zum::hostpc::CommandLine model_split(const std::string& line) {
    zum::hostpc::CommandLine command;
    std::size_t i = 0;
    auto word = [&] {
        while (i < line.size() && is_blank(line[i])) ++i;
        std::string w;
        while (i < line.size() && !is_blank(line[i]) && line[i] != '<' && line[i] != '>') w += line[i++];
        return w;
    };
    while (i < line.size()) {
        if (is_blank(line[i])) {
            ++i;
        } else if (line[i] == '<') {
            ++i;
            command.input = word();
        } else if (line[i] == '>') {
            ++i;
            command.append = i < line.size() && line[i] == '>';
            if (command.append) ++i;
            command.output = word();
        } else {
            command.words.push_back(word());
        }
    }
    return command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200) return 0;
    const std::string line(reinterpret_cast<const char*>(data), size);
    const zum::hostpc::CommandLine split = zum::hostpc::interpreter_parse(line);
    const zum::hostpc::CommandLine model = model_split(line);
    if (split.words != model.words || split.input != model.input || split.output != model.output ||
        split.append != model.append) {
        std::abort();
    }
    for (const auto& w : split.words) {
        if (w.empty()) std::abort();
    }

    zum::test::TempFolder place;
    const auto folder = place.path() / "drive";
    std::filesystem::create_directory(folder);
    const auto log = place.path() / "log";
    {
        std::ofstream program(folder / "PKZIP.EXE");
        program << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << log.string() << "'\necho >> '"
                << log.string() << "'\n";
    }
    ::chmod((folder / "PKZIP.EXE").c_str(), 0755);

    zum::hostpc::PcSettings settings;
    settings.drives[2] = folder;
    zum::hostpc::Drives drives(settings);
    zum::hostpc::InterpreterSetting setting;
    setting.host_path = [&](const std::string& dos_path,
                            zum::hostpc::Existence existence) -> std::optional<std::filesystem::path> {
        const zum::hostpc::DosPath path = drives.parse(dos_path);
        const zum::hostpc::Resolved where = drives.resolve(path);
        if (!where.folder_found || where.device != zum::hostpc::DosDevice::none) return std::nullopt;
        if (path.last.empty()) return where.folder;
        if (where.entry) return where.folder / where.entry->host_name;
        if (existence == zum::hostpc::Existence::required || path.last.find_first_of("*?") != std::string::npos)
            return std::nullopt;
        return where.folder / path.last;
    };
    setting.current_folder = folder;
    setting.stdin_fd = setting.stdout_fd = setting.stderr_fd = -1;
    // What runs is the line up to its first zero byte.
    const zum::hostpc::CommandLine run = zum::hostpc::interpreter_parse(line.substr(0, line.find('\0')));
    if (!run.words.empty()) {
        const auto program = zum::hostpc::interpreter_find_program(setting, run.words[0]);
        if (program && *program != folder / "PKZIP.EXE") std::abort();
    }
    zum::hostpc::interpreter_run(setting, "/C " + line);

    // Only the folder itself and the log may have changed.
    for (const auto& e : std::filesystem::directory_iterator(place.path())) {
        if (e.path() != folder && e.path() != log) std::abort();
    }
    std::ifstream in(log);
    if (in) {
        if (run.words.empty() || !zum::hostpc::interpreter_find_program(setting, run.words[0])) std::abort();
        std::stringstream s;
        s << in.rdbuf();
        std::string expected;
        for (std::size_t w = 1; w < run.words.size(); ++w) {
            const auto host = run.words[w][0] == '-' || run.words[w][0] == '/'
                                  ? std::nullopt
                                  : setting.host_path(run.words[w], zum::hostpc::Existence::required);
            expected += (host ? host->string() : run.words[w]) + "\n";
        }
        if (s.str() != expected + "\n") std::abort();
    }
    return 0;
}
