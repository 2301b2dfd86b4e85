// Host commands for the tests that drive the built or installed program as a user
// would: a shell command with its output and exit code, and ZIP archives made and
// read back by Python's zipfile, a reader independent of the project.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zum::test {

struct HostCommandResult {
    int exit_code = -1;  // -1: the command did not end normally
    std::string output;  // what it wrote to standard output
};

// The word in single quotes for /bin/sh, whatever it holds.
inline std::string shell_quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the command with /bin/sh; standard input is /dev/null so that nothing waits
// on the test's terminal.
inline HostCommandResult run_host_command(const std::string& command) {
    HostCommandResult result;
    FILE* pipe = ::popen(("exec </dev/null; " + command).c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}

// The whole of a host file, empty when it cannot be read.
inline std::string read_host_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline bool host_program_exists(const std::string& name) {
    return run_host_command("command -v " + shell_quote(name) + " >/dev/null").exit_code == 0;
}

// A small ZIP archive with one member, made by Python's zipfile.
inline bool make_zip_archive(const std::filesystem::path& archive, const std::string& member = "hello.txt") {
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr(sys.argv[2], 'hello from ' + sys.argv[2] + '\\n')\n";
    return run_host_command("python3 -c " + shell_quote(script) + " " + shell_quote(archive.string()) + " " +
                            shell_quote(member))
               .exit_code == 0;
}

// The archive's comment as Python's zipfile reads it, as bytes; "<unreadable>" when
// it is no readable archive or a member fails its check.
inline std::string zip_archive_comment(const std::filesystem::path& archive) {
    const std::string script =
        "import sys, zipfile\n"
        "try:\n"
        "    z = zipfile.ZipFile(sys.argv[1])\n"
        "    bad = z.testzip()\n"
        "except Exception:\n"
        "    bad = 'x'\n"
        "if bad is not None:\n"
        "    sys.stdout.write('<unreadable>')\n"
        "else:\n"
        "    sys.stdout.buffer.write(z.comment)\n";
    return run_host_command("python3 -c " + shell_quote(script) + " " + shell_quote(archive.string())).output;
}

// Runs zum (by its path) in a fresh folder with one archive and a configuration
// naming them, PATH set to path_env, and tells whether the archive got the comment.
// A test of an installed zum asks this of the built zum first: what the build cannot
// do yet, the installed program cannot do either.
inline bool zum_stamps_a_folder(const std::string& zum, const std::string& path_env, std::string* log = nullptr) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "zum-stamp-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    const fs::path folder = pattern;
    std::ofstream(folder / "ZUM.CFG", std::ios::binary) << "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n";
    std::ofstream(folder / "COMMENT.TXT", std::ios::binary) << "Stamped by zum\r\n";
    fs::create_directory(folder / "ZIPS");
    bool stamped = false;
    if (make_zip_archive(folder / "ZIPS" / "FIRST.ZIP") && make_zip_archive(folder / "ZIPS" / "SECOND.ZIP")) {
        const HostCommandResult run =
            run_host_command("cd " + shell_quote(folder.string()) + " && PATH=" + shell_quote(path_env) + " " +
                             shell_quote(zum) + " 2>&1");
        if (log != nullptr) *log = run.output;
        stamped = run.exit_code == 0 && zip_archive_comment(folder / "ZIPS" / "FIRST.ZIP") == "Stamped by zum\r\n" &&
                  zip_archive_comment(folder / "ZIPS" / "SECOND.ZIP") == "Stamped by zum\r\n";
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return stamped;
}

}  // namespace zum::test
