// pane_floor BYTES PROGRAM COMMENT ARCHIVE...: for each archive, BYTES of a screen
// to standard output in one write, then PROGRAM -z -q ARCHIVE with COMMENT as its
// input, started by vfork and execve and waited for. What any program that draws
// one screen before each archiver run costs at least: the pane benchmark times it
// in the pane and with its output to a file, beside zum.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

// Runs the archiver on one archive: a function of its own, so that no variable of
// the caller lives across vfork.
[[gnu::noinline]] bool run_archiver(char* program, char* archive, int comment) {
    char* child_argv[] = {program, const_cast<char*>("-z"), const_cast<char*>("-q"), archive, nullptr};
    const pid_t pid = ::vfork();
    if (pid == 0) {
        ::dup2(comment, STDIN_FILENO);
        ::execve(program, child_argv, environ);
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pane_floor BYTES PROGRAM COMMENT ARCHIVE...\n");
        return 2;
    }
    const long bytes = std::strtol(argv[1], nullptr, 10);
    // Cursor home, then rows of blanks: the size of the screen is what counts.
    std::string screen = "\x1b[H";
    while (static_cast<long>(screen.size()) < bytes) screen += screen.size() % 81 == 80 ? '\n' : ' ';
    for (int a = 4; a < argc; ++a) {
        if (::write(STDOUT_FILENO, screen.data(), screen.size()) < 0) return 1;
        const int comment = ::open(argv[3], O_RDONLY | O_CLOEXEC);
        if (comment < 0) return 1;
        const bool ran = run_archiver(argv[2], argv[a], comment);
        ::close(comment);
        if (!ran) return 1;
    }
    return 0;
}
