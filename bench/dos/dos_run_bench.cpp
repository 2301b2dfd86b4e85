// Times whole runs of ZUM.COM on a DOS machine of the tests, over a folder of
// archives: the machine's start, the program with the real command interpreter
// and the recording archiver, the machine's end (for FreeDOS also packing the
// disk images and unpacking them). Prints each run's seconds and their median.
//
//   dos_bench dosbox|freedos ARCHIVES [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#ifdef ZUM_DOSBOX
#include "tests/dos/dosbox.h"
#endif
#ifdef ZUM_QEMU
#include "tests/dos/freedos.h"
#endif

namespace {

using namespace zum::test;

std::unique_ptr<DosPc> make_machine(const std::string& machine, const TempFolder& c) {
#ifdef ZUM_DOSBOX
    if (machine == "dosbox") return std::make_unique<DosBox>(c);
#endif
#ifdef ZUM_QEMU
    if (machine == "freedos") return std::make_unique<FreeDos>(c);
#endif
    (void)c;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dos_bench dosbox|freedos ARCHIVES [RUNS]\n");
        return 2;
    }
    const std::string machine = argv[1];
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
        const auto pc = make_machine(machine, c);
        if (!pc) {
            std::fprintf(stderr, "no %s in this build\n", machine.c_str());
            return 2;
        }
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
