// A host program run by a test as a user would run it: by its arguments or as a
// shell line, with standard input from a file, from bytes or from /dev/null, its
// standard output and standard error kept apart, in a folder and an environment of
// the test's choosing, and stopped when it overruns its time.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zum::test {

struct HostCommand {
    // The program, looked up on PATH when it names no folder, and its arguments.
    std::vector<std::string> argv{};
    // The working folder; empty: the test's own.
    std::filesystem::path folder{};
    // Standard input is read from this file, or given these bytes when they are set.
    std::filesystem::path input = "/dev/null";
    std::optional<std::string> input_bytes{};
    // Variables set for the program over the test's own environment, or over none.
    std::map<std::string, std::string> environment{};
    bool inherit_environment = true;
    // Descriptors the program gets besides its standard streams: its descriptor (the
    // key) is a copy of the test's (the value).
    std::map<int, int> descriptors{};
    // The program and everything it started are killed after this long.
    std::chrono::seconds time_limit{120};
};

struct HostCommandResult {
    int exit_code = -1;      // -1: the program did not start or did not end by itself
    int signal = 0;          // the signal that ended it, 0 for none
    bool timed_out = false;  // it was killed at its time limit
    std::string output;      // what it wrote to standard output
    std::string errors;      // what it wrote to standard error, or why it did not start
};

// The arguments that make /bin/sh run the line.
std::vector<std::string> shell_line(const std::string& line);

// The word in single quotes for /bin/sh, whatever it holds.
std::string shell_quote(const std::string& word);

HostCommandResult run_host_command(const HostCommand& command);
// The shell line with standard input from /dev/null, in the test's own folder.
HostCommandResult run_shell(const std::string& line);

// Whether the program is found on PATH.
bool host_program_exists(const std::string& name);

}  // namespace zum::test
