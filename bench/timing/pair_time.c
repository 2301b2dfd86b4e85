/* pair_time: two commands timed as whole processes, in pairs that take turns at
 * going first, and the ratio of their times taken pair by pair, so that a machine
 * whose speed drifts during the measurement moves both sides of each pair alike.
 *
 *   pair_time [-n PAIRS] [-w WARMUP] SIDE --- SIDE
 *   SIDE: [--name NAME] [--prepare 'SHELL COMMAND'] [--in FOLDER] [--out FILE] -- PROGRAM [ARG...]
 *
 * Each run of a side: the prepare command runs first through /bin/sh, untimed;
 * then PROGRAM is started directly (no shell in between) in FOLDER, its standard
 * input /dev/null and its output and errors to FILE (default /dev/null), and timed
 * from just before the fork to just after it is reaped. Its processor time is that
 * of the process and the children it waited for (user + system), as wait4 tells.
 * Prints, for each side, the wall and processor seconds (min, median, max), and the
 * ratio of the first side's to the second's (min, median, max over the pairs).
 * A static C program, so that the timer adds next to nothing to a short run. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MOST_PAIRS 1000

struct side {
    const char *name;
    const char *prepare;
    const char *in;
    const char *out;
    char **argv;
    double wall[MOST_PAIRS], cpu[MOST_PAIRS];
};

static double seconds_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double seconds_of(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

/* One run: its wall and processor seconds; the exit status must be 0. */
static int run(const struct side *s, double *wall, double *cpu) {
    if (s->prepare != NULL && system(s->prepare) != 0) {
        fprintf(stderr, "pair_time: %s: the prepare command failed\n", s->name);
        return -1;
    }
    const double start = seconds_now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(s->out != NULL ? s->out : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
        if (s->in != NULL && chdir(s->in) != 0) _exit(126);
        execv(s->argv[0], s->argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    *wall = seconds_now() - start;
    *cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "pair_time: %s ended with status %d\n", s->name, status);
        return -1;
    }
    return 0;
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* min, median and max of n values (sorted in place). */
static void spread(double *v, int n, double out[3]) {
    qsort(v, (size_t)n, sizeof *v, by_value);
    out[0] = v[0];
    out[1] = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    out[2] = v[n - 1];
}

/* Reads a side's options from argv[*i] on, up to its "--" and the program's words,
 * which end at "---" or at the end. */
static int parse_side(int argc, char **argv, int *i, struct side *s) {
    for (; *i < argc && strcmp(argv[*i], "--") != 0; *i += 2) {
        if (*i + 1 >= argc) return -1;
        const char *o = argv[*i], *v = argv[*i + 1];
        if (strcmp(o, "--name") == 0) s->name = v;
        else if (strcmp(o, "--prepare") == 0) s->prepare = v;
        else if (strcmp(o, "--in") == 0) s->in = v;
        else if (strcmp(o, "--out") == 0) s->out = v;
        else return -1;
    }
    if (*i >= argc) return -1;
    ++*i;
    s->argv = argv + *i;
    while (*i < argc && strcmp(argv[*i], "---") != 0) ++*i;
    if (*i < argc) argv[(*i)++] = NULL;
    return s->argv[0] != NULL ? 0 : -1;
}

int main(int argc, char **argv) {
    int pairs = 7, warmup = 1, i = 1;
    static struct side sides[2] = {{.name = "first"}, {.name = "second"}};
    while (i + 1 < argc && (strcmp(argv[i], "-n") == 0 || strcmp(argv[i], "-w") == 0)) {
        *(argv[i][1] == 'n' ? &pairs : &warmup) = atoi(argv[i + 1]);
        i += 2;
    }
    if (pairs < 1 || pairs > MOST_PAIRS || parse_side(argc, argv, &i, &sides[0]) != 0 ||
        parse_side(argc, argv, &i, &sides[1]) != 0) {
        fprintf(stderr, "usage: pair_time [-n PAIRS] [-w WARMUP] SIDE --- SIDE\n"
                        "  SIDE: [--name N] [--prepare CMD] [--in DIR] [--out FILE] -- PROGRAM [ARG...]\n");
        return 2;
    }
    double ignored_wall, ignored_cpu, ratio[MOST_PAIRS];
    for (int w = 0; w < warmup; ++w)
        for (int s = 0; s < 2; ++s)
            if (run(&sides[s], &ignored_wall, &ignored_cpu) != 0) return 1;
    for (int p = 0; p < pairs; ++p) {
        for (int k = 0; k < 2; ++k) {
            const int s = (p % 2 == 0) ? k : 1 - k;
            if (run(&sides[s], &sides[s].wall[p], &sides[s].cpu[p]) != 0) return 1;
        }
        ratio[p] = sides[0].wall[p] / sides[1].wall[p];
    }
    for (int s = 0; s < 2; ++s) {
        double wall[3], cpu[3];
        spread(sides[s].wall, pairs, wall);
        spread(sides[s].cpu, pairs, cpu);
        printf("%-10s wall %.4f / %.4f / %.4f s, processor %.4f / %.4f / %.4f s (min / median / max)\n",
               sides[s].name, wall[0], wall[1], wall[2], cpu[0], cpu[1], cpu[2]);
    }
    double r[3];
    spread(ratio, pairs, r);
    printf("%s / %s: %.3f / %.3f / %.3f (min / median / max of %d pairs, order alternating)\n", sides[0].name,
           sides[1].name, r[0], r[1], r[2], pairs);
    return 0;
}
