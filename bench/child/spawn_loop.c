/* spawn_loop: the least a program can do to stamp a folder's archives with the
 * stand-in: for each *.ZIP of the current folder, in the order of their names,
 * vfork and exec ARCHIVER -z -q NAME with its standard input from COMMENT, and wait.
 * A floor for zum, which must do this and draw and log besides.
 *
 *   spawn_loop ARCHIVER COMMENT */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static int is_zip(const struct dirent *e) {
    const size_t n = strlen(e->d_name);
    return n > 4 && strcmp(e->d_name + n - 4, ".ZIP") == 0;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: spawn_loop ARCHIVER COMMENT\n");
        return 2;
    }
    struct dirent **names;
    const int count = scandir(".", &names, is_zip, alphasort);
    if (count < 0) return 1;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const int comment = open(argv[2], O_RDONLY | O_CLOEXEC);
        if (comment < 0) return 1;
        char *args[] = {argv[1], "-z", "-q", names[i]->d_name, NULL};
        const pid_t pid = vfork();
        if (pid == 0) {
            if (dup2(comment, 0) < 0) _exit(127);
            execve(argv[1], args, environ);
            _exit(127);
        }
        close(comment);
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed != 0;
}
