// Draws the program's screens on the terminal it is started on, through the real
// run time on an emulated PC: "progress" draws a progress screen for an archive
// whose name holds the byte 1Bh, "credits" draws one and then the credits. The
// text buffer and the cursor are then written to the dump file (25 rows of 80
// cells, a character and an attribute each, then the cursor row and column), so
// that what the terminal shows can be checked against it.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "driver/batch.h"
#include "driver/screens.h"
#include "hostpc/host_pc.h"

namespace {

struct Job {
    bool credits;
};

void draw(zum::Runtime& rt, void* context) {
    const auto& job = *static_cast<Job*>(context);
    zum::program_start(rt);
    const std::string name =
        "AB\x1b"
        "CD.ZIP";
    zum::show_progress(rt,
                       zum::str_from_bytes(rt, static_cast<std::uint32_t>(name.size()),
                                           reinterpret_cast<const std::uint8_t*>(name.data())),
                       1);
    if (job.credits) zum::show_credits(rt);
    zum::program_end(rt);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "progress") != 0 && std::strcmp(argv[1], "credits") != 0)) {
        std::fprintf(stderr, "usage: show_screens progress|credits DUMP\n");
        return 2;
    }
    Job job{std::strcmp(argv[1], "credits") == 0};
    zum::hostpc::PcSettings settings;
    settings.display_fd = STDOUT_FILENO;
    settings.display_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    settings.drives[2] = std::filesystem::temp_directory_path();
    zum::hostpc::HostPc pc(settings);
    pc.run_program(sizeof(zum::Program), [&](void* data, std::uint16_t psp, std::uint16_t data_end) {
        auto* program = new (data) zum::Program{};
        zum::program_run(program->rt, pc, zum::ProgramImage{psp, data_end}, draw, &job);
    });
    const std::string partial = std::string(argv[2]) + ".part";
    {
        std::ofstream dump(partial, std::ios::binary);
        dump.write(reinterpret_cast<const char*>(pc.linear_memory(pc.video().page_address())), 25 * 80 * 2);
        const std::uint8_t page = pc.video().active_page();
        const char cursor[2] = {static_cast<char>(pc.video().cursor_row(page)),
                                static_cast<char>(pc.video().cursor_column(page))};
        dump.write(cursor, 2);
    }
    std::filesystem::rename(partial, argv[2]);
    return 0;
}
