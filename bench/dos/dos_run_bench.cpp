// Times whole runs of ZUM.COM on a DOS machine of the tests, over a folder of
// archives: the machine's start, the program with the real command interpreter
// and the recording archiver, the machine's end (for FreeDOS also packing the
// disk images and unpacking them). Prints each run's seconds and their median.
//
//   dos_bench TARGET ARCHIVES [RUNS]
//
// TARGET is a DOS machine of the tests' table (tests/dos/targets.h): DosBox,
// FreeDos486, BochsPentium ...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/dos/targets.h"

using namespace zum::test;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dos_bench TARGET ARCHIVES [RUNS]\n");
        return 2;
    }
    const std::string machine = argv[1];
    Target target{};
    if (!target_named(machine, target) || target == Target::host) {
        std::fprintf(stderr, "no DOS machine %s in this build\n", machine.c_str());
        return 2;
    }
    const int archives = std::atoi(argv[2]);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    std::vector<std::string> names;
    for (int i = 1; i <= archives; ++i) {
        std::string name(1, 'A');  // appended: GCC 12 warns on "A" + std::string (-Wrestrict)
        name += std::to_string(i);
        name += ".ZIP";
        names.push_back(name);
    }

    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        TempFolder c;
        c.write("WORK/ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
        c.write("COMMENT.TXT", "A comment\r\n");
        make_archives(c.path() / "ZIPS", names);
        const auto pc = make_dos_pc(target, c);
        const auto start = std::chrono::steady_clock::now();
        const bool ended = pc->run({"cd \\WORK", "C:\\BIN\\ZUM.COM"});
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ended || pc->archiver_runs().size() != names.size()) {
            std::fprintf(stderr, "run %d failed\n%s", i + 1, pc->diagnostics().c_str());
            return 1;
        }
    }
    std::printf("%s %d archives:", machine.c_str(), archives);
    for (double s : seconds) std::printf(" %.2f", s);
    std::sort(seconds.begin(), seconds.end());
    std::printf(" s; median %.3f s\n", seconds[seconds.size() / 2]);
    return 0;
}
