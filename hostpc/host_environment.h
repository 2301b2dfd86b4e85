// The emulated PC of the host program, made from the host's environment: its
// environment block, its drives and where the program starts.
#pragma once

#include <filesystem>
#include <string>

#include "hostpc/core/settings.h"

namespace zum::hostpc {

// environ: the host's environment; start: the folder the program is started in;
// program_folder: where the host program lies.
//
// The program reads ZUM.CFG in the start directory, so the start folder must be
// where it starts: a folder that lies on no mounted drive while ZUM_DRIVE_C names
// another folder is refused (refusal, when given, gets the reason, one line without
// control bytes), since drive C's root would be another folder with another
// ZUM.CFG. (Giving the start folder a drive of its own would not help: ZUM.CFG
// names its folders as C:\..., which would still lead into the other folder.)
PcSettings settings_from_host(char** environ, const std::filesystem::path& start,
                              const std::filesystem::path& program_folder, std::string* refusal = nullptr);

}  // namespace zum::hostpc
