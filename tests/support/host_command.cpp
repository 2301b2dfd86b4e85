// Runs a host program for a test. Its output goes to memory files rather than
// pipes, so that a program that lingers behind the one waited for (a server it
// started) cannot hold the test up; the program gets a process group of its own,
// so that the time limit stops whatever it started too.
#include "host_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace zum::test {
namespace {

// A memory file holding the bytes, read from its start.
int memory_file(const std::string& bytes) {
    const int fd = ::memfd_create("host-command", MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// Everything in the file from its start; the file is closed.
std::string drain(int fd) {
    std::string bytes;
    if (fd < 0) return bytes;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// The environment the program starts with, as NAME=VALUE strings.
std::vector<std::string> environment_of(const HostCommand& command) {
    std::map<std::string, std::string> variables;
    if (command.inherit_environment) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::size_t equals = text.find('=');
            if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : command.environment) variables[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (auto& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Waits for the program; at the time limit its whole process group is killed.
int wait_for(pid_t pid, std::chrono::seconds time_limit, bool& timed_out) {
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    int status = 0;
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            timed_out = true;
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(pause);
        // Short programs are seen at once, long ones cost little to wait for.
        if (pause < std::chrono::milliseconds(10)) pause *= 2;
    }
}

}  // namespace

std::vector<std::string> shell_line(const std::string& line) { return {"/bin/sh", "-c", line}; }

std::string shell_quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

HostCommandResult run_host_command(const HostCommand& command) {
    HostCommandResult result;
    if (command.argv.empty()) {
        result.errors = "no program to run";
        return result;
    }
    const int input = command.input_bytes ? memory_file(*command.input_bytes) : -1;
    const int output = memory_file("");
    const int errors = memory_file("");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (command.input_bytes) {
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, command.input.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    for (const auto& [program_fd, test_fd] : command.descriptors)
        posix_spawn_file_actions_adddup2(&actions, test_fd, program_fd);
    if (!command.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> argv = command.argv;
    std::vector<std::string> environment = environment_of(command);
    std::vector<char*> argv_pointers = pointers_to(argv);
    std::vector<char*> environment_pointers = pointers_to(environment);
    pid_t pid = 0;
    const int failed =
        ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes, argv_pointers.data(), environment_pointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (input >= 0) ::close(input);
    if (failed != 0) {
        drain(output);
        drain(errors);
        result.errors = "cannot start " + argv[0] + ": " + std::strerror(failed);
        return result;
    }

    const int status = wait_for(pid, command.time_limit, result.timed_out);
    if (status >= 0 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (status >= 0 && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.output = drain(output);
    result.errors = drain(errors);
    return result;
}

HostCommandResult run_shell(const std::string& line) {
    HostCommand command;
    command.argv = shell_line(line);
    return run_host_command(command);
}

bool host_program_exists(const std::string& name) {
    return run_shell("command -v " + shell_quote(name) + " >/dev/null").exit_code == 0;
}

}  // namespace zum::test
