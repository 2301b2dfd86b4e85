// The emulated PC of the host program, made from the host's environment: its
// environment block, its drives and where the program starts.
#pragma once

#include <filesystem>

#include "hostpc/core/settings.h"

namespace zum::hostpc {

// environ: the host's environment; start: the folder the program is started in;
// program_folder: where the host program lies.
PcSettings settings_from_host(char** environ, const std::filesystem::path& start,
                              const std::filesystem::path& program_folder);

}  // namespace zum::hostpc
