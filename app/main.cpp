// zum on the host: an emulated PC made from the host's environment, and the
// program run on it.
#include <unistd.h>

#include <filesystem>

#include "driver/batch.h"
#include "hostpc/host_environment.h"
#include "hostpc/host_pc.h"

extern char** environ;

int main() {
    std::error_code ignored;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    auto settings = zum::hostpc::settings_from_host(environ, std::filesystem::current_path(), self.parent_path());
    zum::hostpc::HostPc pc(std::move(settings));
    return pc.run_program(sizeof(zum::Program), [&](void* data, std::uint16_t psp, std::uint16_t data_end) {
        zum::program_main(pc, data, zum::ProgramImage{psp, data_end});
    });
}
