// One whole run of the program over a folder of N archives on the test PC: the time
// per archive, and the program's live values and the host's open descriptors after
// every archive (sampled while the child "runs"), which must stay flat.
//
//   load_bench N                the recording interpreter: the program's own cost
//   load_bench N TOOLS_FOLDER   the built-in interpreter and the stand-in PKZIP.EXE
//                               found in TOOLS_FOLDER: the whole cost
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/open_descriptors.h"
#include "tests/support/test_pc.h"

namespace {

std::string archive_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%07d.ZIP", i);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: load_bench N\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    zum::test::TestPc t;
    // An empty archive: the end record alone.
    const std::string empty_zip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    for (int i = 0; i < count; ++i) t.drive_c.write("ZIPS/" + archive_name(i), empty_zip);
    t.drive_c.write("ZIPS/COMMENT.TXT", "Stamped by the benchmark\r\n");
    // The comment path as a user may well write it: in lower case, so that every
    // look-up of it is one without regard to letter case.
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nc:\\zips\\comment.txt\r\n");

    int live_first = -1, live_last = -1, fds_first = -1, fds_last = -1;
    auto sample = [&] {
        live_last = t.rt().strings.live_values;
        fds_last = zum::test::open_descriptor_count();
        if (live_first < 0) live_first = live_last, fds_first = fds_last;
    };
    if (argc > 2) {
        t.settings.program_folder = argv[2];
        t.settings.stdout_fd = t.settings.stderr_fd = -1;
        t.settings.environment = {"COMSPEC=Z:\\COMMAND.COM"};
    } else {
        t.settings.record_commands = true;
        t.settings.child_hook = [&](const std::string&) { sample(); };
    }

    const auto start = std::chrono::steady_clock::now();
    const int code = t.run_program();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%7d archives  %8.3f s  %8.1f us/archive  peak %6ld KiB  error %u  return %d", count, seconds,
                seconds * 1e6 / (count > 0 ? count : 1), usage.ru_maxrss, t.error(), code);
    if (live_first >= 0) {
        std::printf("  live values %d..%d  descriptors %d..%d", live_first, live_last, fds_first, fds_last);
    }
    std::printf("\n");
    return 0;
}
