// The Debian package as the tests make it: cpack run on the build folder's
// configuration, the package left outside the build folder.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host_command.h"
#include "tests/support/temp_folder.h"

namespace zum::test::package {

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The package built in the folder, outside the build folder; empty when cpack
// failed, with its output in the log.
inline std::filesystem::path make_package(const TempFolder& work, std::string* log) {
    const HostCommandResult made =
        run_shell("cpack --config " + shell_quote(std::string(ZUM_BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                  shell_quote(work.path().string()) + " 2>&1");
    *log = made.output;
    if (made.exit_code != 0) return {};
    for (const auto& entry : std::filesystem::directory_iterator(work.path()))
        if (entry.path().extension() == ".deb") return entry.path();
    return {};
}

}  // namespace zum::test::package
