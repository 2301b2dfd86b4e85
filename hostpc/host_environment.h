// The emulated PC of the host program, made from the host's environment: its
// environment block, its drives and where the program starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "hostpc/core/settings.h"

namespace zum::hostpc {

// The folder the host program is started in, or nothing, with the reason for the
// refusal to start (one line): the folder has been removed, or the host cannot
// name it.
std::optional<std::filesystem::path> host_start_folder(std::string& refusal);
// The reason for refusing a start folder the host gives `error` (an errno) for;
// path_length, when known, is the length of its path.
std::string start_folder_refusal(int error, std::size_t path_length);

// environ: the host's environment; start: the folder the program is started in;
// program_folder: where the host program lies.
//
// The program reads ZUM.CFG in the start directory, so the start folder must be
// where it starts: a folder that lies on no mounted drive while ZUM_DRIVE_C names
// another folder is refused (refusal, when given, gets the reason, one line without
// control bytes), since drive C's root would be another folder with another
// ZUM.CFG. (Giving the start folder a drive of its own would not help: ZUM.CFG
// names its folders as C:\..., which would still lead into the other folder.)
// So is a start folder whose path is longer than the host takes. A folder of
// ZUM_DRIVE_x that the host cannot resolve (a folder on its way closed to the
// user, a path too long) is mounted as written: DOS's error comes when it is used.
PcSettings settings_from_host(char** environ, const std::filesystem::path& start,
                              const std::filesystem::path& program_folder, std::string* refusal = nullptr);

}  // namespace zum::hostpc
