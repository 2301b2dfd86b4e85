/* archiver_timer ROUNDS [-i FILE]... [-j FILE]... -- COMMAND_A [ARG...] -- COMMAND_B [ARG...]
 *
 * Times two commands as whole processes, paired: each round runs A and B once, A
 * first in even rounds and B first in odd ones, each from its start (fork) to its
 * reaping, by the monotonic clock. A's standard input is the files given with -i in
 * turn (round r takes file r modulo their count), B's those given with -j or else
 * /dev/null; both must exit 0.
 * Prints, for each of A's inputs and for all rounds together, A's and B's median,
 * least and greatest time, the median, least and greatest of the ratios A/B taken
 * pair by pair, and the most bytes A handed to write calls and sent to storage (wchar
 * and write_bytes of /proc/PID/io, read before the child is reaped). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxRounds = 1000, kMaxInputs = 8 };

struct Run {
    double seconds;
    long long wchar;
    long long write_bytes;
};

static long long io_field(const char* io, const char* name) {
    const char* at = strstr(io, name);
    return at != NULL ? atoll(at + strlen(name)) : -1;
}

static struct Run run(char** argv, const char* input) {
    struct Run result = {0, -1, -1};
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(input, O_RDONLY);
        if (in < 0 || dup2(in, STDIN_FILENO) < 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execv(argv[0], argv);
        _exit(127);
    }
    siginfo_t info;
    if (pid < 0 || waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT) != 0) {
        perror("archiver_timer");
        exit(1);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    char path[64], io[1024] = "";
    snprintf(path, sizeof path, "/proc/%d/io", (int)pid);
    FILE* f = fopen(path, "r");
    if (f != NULL) {
        io[fread(io, 1, sizeof io - 1, f)] = 0;
        fclose(f);
        result.wchar = io_field(io, "wchar: ");
        result.write_bytes = io_field(io, "\nwrite_bytes: ");
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "archiver_timer: %s failed (status %d)\n", argv[0], status);
        exit(1);
    }
    result.seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    return result;
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

/* Sorts the values and prints their median, least and greatest. */
static void spread(const char* what, double* values, int count, double scale, const char* unit) {
    qsort(values, (size_t)count, sizeof *values, by_value);
    const double median = count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
    printf("  %-10s median %8.3f%s  (min %.3f, max %.3f)\n", what, median * scale, unit, values[0] * scale,
           values[count - 1] * scale);
}

int main(int argc, char** argv) {
    const char* inputs[kMaxInputs];
    const char* inputs_b[kMaxInputs];
    int input_count = 0, input_count_b = 0, i = 2;
    const int rounds = argc > 1 ? atoi(argv[1]) : 0;
    for (; i + 1 < argc && input_count < kMaxInputs && input_count_b < kMaxInputs; i += 2) {
        if (strcmp(argv[i], "-i") == 0) {
            inputs[input_count++] = argv[i + 1];
        } else if (strcmp(argv[i], "-j") == 0) {
            inputs_b[input_count_b++] = argv[i + 1];
        } else {
            break;
        }
    }
    if (input_count == 0) inputs[input_count++] = "/dev/null";
    if (input_count_b == 0) inputs_b[input_count_b++] = "/dev/null";
    char** a = NULL;
    char** b = NULL;
    if (i < argc && strcmp(argv[i], "--") == 0) a = &argv[i + 1];
    for (int k = i + 1; a != NULL && k < argc; ++k) {
        if (strcmp(argv[k], "--") == 0) {
            argv[k] = NULL;
            b = &argv[k + 1];
            break;
        }
    }
    if (rounds < 1 || rounds > kMaxRounds || a == NULL || b == NULL || a[0] == NULL || b[0] == NULL) {
        fputs("usage: archiver_timer ROUNDS [-i FILE]... [-j FILE]... -- COMMAND_A [ARG...] -- COMMAND_B [ARG...]\n",
              stderr);
        return 2;
    }
    static struct Run runs_a[kMaxRounds], runs_b[kMaxRounds];
    for (int r = 0; r < rounds; ++r) {
        const char* input = inputs[r % input_count];
        const char* input_b = inputs_b[r % input_count_b];
        if (r % 2 == 0) {
            runs_a[r] = run(a, input);
            runs_b[r] = run(b, input_b);
        } else {
            runs_b[r] = run(b, input_b);
            runs_a[r] = run(a, input);
        }
    }
    /* Each input on its own, then (with several) all rounds together. */
    for (int k = 0; k < input_count + (input_count > 1); ++k) {
        static double ta[kMaxRounds], tb[kMaxRounds], ratio[kMaxRounds];
        long long wchar = -1, write_bytes = -1;
        int n = 0;
        const int first = k < input_count ? k : 0, step = k < input_count ? input_count : 1;
        for (int r = first; r < rounds; r += step, ++n) {
            ta[n] = runs_a[r].seconds;
            tb[n] = runs_b[r].seconds;
            ratio[n] = runs_a[r].seconds / runs_b[r].seconds;
            if (runs_a[r].wchar > wchar) wchar = runs_a[r].wchar;
            if (runs_a[r].write_bytes > write_bytes) write_bytes = runs_a[r].write_bytes;
        }
        if (n == 0) continue;
        printf("input %s: %d pairs; A wrote at most wchar %lld, write_bytes %lld\n", k < input_count ? inputs[k] : "all",
               n, wchar, write_bytes);
        spread("A", ta, n, 1e3, " ms");
        spread("B", tb, n, 1e3, " ms");
        spread("A/B", ratio, n, 1, "   ");
    }
    return 0;
}
