// Which host programs the command interpreter may start: only one that nobody but
// the user running zum (or root) could have put where it lies. An archive folder is
// often an upload folder, so a file dropped there must never choose what runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "hostpc/kernel/folder_cache.h"

namespace zum::hostpc {

// Whether a folder is searched for programs at all: a folder (a link to one counts
// as the folder) owned by the user running zum or by root, that neither its group
// nor others may write.
// `user` is the effective user id of the process that runs the programs.
bool program_folder_trusted(const std::filesystem::path& folder, std::uint32_t user);
// The same rule for a folder whose owner and mode the folder cache keeps, so that
// the program search does not look at every folder of PATH again before each
// child.
bool program_folder_trusted(const FolderStatus& status, std::uint32_t user);

// Whether a file may run: the file itself a regular file (a symbolic link does not
// count, whatever it leads to), executable by the user, owned by the user or by
// root, and writable by neither its group nor others.
bool program_file_trusted(const std::filesystem::path& file, std::uint32_t user);

// Whether nobody else could swap a folder for another: each folder above it, up to
// the root, owned by the user or by root and writable by neither its group nor
// others, unless it is sticky (as /tmp: there only an entry's owner may rename
// it). `real_folder` is an absolute path without links (as canonical gives it).
bool program_folder_above_trusted(const std::filesystem::path& real_folder, std::uint32_t user);

// The program `name` of a folder that is itself trusted, as the one absolute
// path, without links, that is to be started: its folder resolved, nobody else
// able to swap that folder or (when check_above) any above it, and the file
// trusted. Nothing when the folder is relative or cannot be resolved, or when the
// rule fails.
std::optional<std::filesystem::path> trusted_program_path(const std::filesystem::path& folder, const std::string& name,
                                                          std::uint32_t user, bool check_above = true);

}  // namespace zum::hostpc
