// Where the archive lies and how the stand-in reaches it: the archive's folder, opened
// once (below zum's drive when zum names one), and everything else relative to that
// folder, following no link: the archive, opened for reading first and for writing
// only when a write is needed, and its journal beside it.
#pragma once

#include <cstdint>
#include <string>

#include "tools/pkzip/report.h"

namespace zum::pkzip {

struct ArchivePlace {
    int folder = -1;   // the folder the archive lies in, where its journal lies too
    std::string name;  // the archive's name in that folder
    int fd = -1;       // the archive, open for reading
};

// Opens the folder of the file the archive's path leads to (through any links) and the
// archive in it for reading. With `inside` (the real path of the folder zum runs the
// archiver in, ZUM_ARCHIVER_INSIDE), the file must lie below that folder, and the
// kernel follows no link on the way to it or down from it: one swapped in after the
// path was looked at is refused, never followed. False, and why, when it cannot open
// them.
// Whether opening the archive for reading may move its access time, as any reader's
// open does, or must leave it (a check writes nothing, an access time included; the
// host grants that to the file's owner alone, so for others it moves all the same).
enum class AccessTime : std::uint8_t { moves, kept };
bool open_place(const char* inside, const std::string& archive, ArchivePlace& place, Refusal& why,
                AccessTime access_time = AccessTime::moves);

// The archive opened again for writing, by its name in its folder and following no
// link; -1 and why when it cannot be, or when that name no longer leads to the file
// that was opened for reading.
int open_for_writing(const ArchivePlace& place, Refusal& why);

// True when names can be made and removed in the archive's folder: it is neither a
// read-only folder nor on a read-only mount.
bool folder_writable(const ArchivePlace& place);

void close_place(ArchivePlace& place);

}  // namespace zum::pkzip
