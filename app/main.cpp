// zum on the host: an emulated PC made from the host's environment, and the
// program run on it.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "app/front_door.h"
#include "driver/batch.h"
#include "hostpc/core/host_environment.h"
#include "hostpc/core/host_pc.h"

extern char** environ;

int main(int argc, char** argv) {
    // --help and --version answer and end; the program itself reads no command line.
    const auto choice = zum::app::front_door_choice(argc, argv);
    if (choice != zum::app::FrontDoor::run) {
        const std::string text = zum::app::front_door_text(choice);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }

    // /proc/self/exe names the real file even when zum was started through a link,
    // so the command interpreter looks for PKZIP.EXE beside the real program.
    // A log or display that went away (zum | head) must not end the run: writes to
    // it fail with EPIPE and are given up, and every archive is still stamped.
    std::signal(SIGPIPE, SIG_IGN);

    std::error_code ignored;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    std::string refusal;
    auto settings =
        zum::hostpc::settings_from_host(environ, std::filesystem::current_path(), self.parent_path(), &refusal);
    if (!refusal.empty()) {
        std::fprintf(stderr, "zum: %s\n", refusal.c_str());
        return 1;
    }
    zum::hostpc::HostPc pc(std::move(settings));
    return pc.run_program(sizeof(zum::Program), [&](void* data, std::uint16_t psp, std::uint16_t data_end) {
        zum::program_main(pc, data, zum::ProgramImage{psp, data_end});
    });
}
