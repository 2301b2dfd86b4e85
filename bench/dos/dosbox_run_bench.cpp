// Times whole DOSBox runs of ZUM.COM over three archives: dos_bench [runs]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "dosbox.h"

int main(int argc, char** argv) {
    using namespace zum::test;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    double total = 0, slowest = 0;
    for (int i = 0; i < runs; ++i) {
        // A new folder for each run keeps one run's files from reaching the next.
        TempFolder c;
        c.write("WORK/ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
        c.write("COMMENT.TXT", "A comment\r\n");
        make_archives(c.path() / "ZIPS", {"A.ZIP", "B.ZIP", "C.ZIP"});
        DosBox dosbox(c);
        // The clock starts once the files and the DosBox object are ready, so their preparation is
        // not counted.
        const auto start = std::chrono::steady_clock::now();
        const int status = dosbox.run({"set PATH=C:\\BIN;Z:\\", "cd \\WORK", "C:\\BIN\\ZUM.COM"});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Three archives must give three archiver runs; a run that stopped early would be quick
        // and spoil the average, so the benchmark ends instead.
        if (status != 0 || dosbox.archiver_runs().size() != 3) {
            std::fprintf(stderr, "run %d failed (status %d)\n", i + 1, status);
            return 1;
        }
        total += seconds;
        if (seconds > slowest) slowest = seconds;
    }
    std::printf("%d DOSBox runs of ZUM.COM over 3 archives: %.2f s on average, %.2f s the slowest\n", runs,
                total / runs, slowest);
    return 0;
}
