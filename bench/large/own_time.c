/* own_time: a library preloaded into zum by the large-folder benchmark, which
 * appends zum's own processor time (user and system seconds of zum alone, its
 * children not counted) to the file that OWN_TIME_FILE names when zum ends. Time
 * counts its children's time in with zum's; this tells the two apart. Only a
 * program named zum takes it: the programs that start zum (time) pass it on. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

static char file[4096];

__attribute__((constructor)) static void own_time_start(void) {
    const char *name = getenv("OWN_TIME_FILE");
    if (name == NULL || strcmp(program_invocation_short_name, "zum") != 0) return;
    snprintf(file, sizeof file, "%s", name);
    /* Not for the archiver's runs: the entry goes before zum hands its environment on. */
    unsetenv("OWN_TIME_FILE");
    unsetenv("LD_PRELOAD");
}

static double seconds_of(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

__attribute__((destructor)) static void own_time_end(void) {
    if (file[0] == 0) return;
    struct rusage self, children;
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    FILE *out = fopen(file, "a");
    if (out == NULL) return;
    fprintf(out, "%.6f %.6f %.6f %.6f\n", seconds_of(self.ru_utime), seconds_of(self.ru_stime),
            seconds_of(children.ru_utime), seconds_of(children.ru_stime));
    fclose(out);
}
