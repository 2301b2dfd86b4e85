// Carrying out a tail plan on the archive: its steps in order, a data sync after each
// window, a fault point around each for the fault-injection build.
#pragma once

#include "tools/pkzip/tail_plan.h"

#include <cstdint>

namespace zum::pkzip {

// tail_start is the offset of the length field in the file. False at the first step or
// sync that fails, with errno telling why.
bool run_tail_plan(int fd, std::uint64_t tail_start, const TailPlan& plan);

// The data and the file's size reach the disk; its times need not, so the cheaper data
// sync serves every step.
bool sync_data(int fd);

// The tail as the file holds it now: from tail_start to the end of the file, which must
// lie within max_size bytes of it.
bool read_tail(int fd, std::uint64_t tail_start, std::uint64_t max_size, Bytes& tail);

}  // namespace zum::pkzip
