// Carrying out a tail plan on the archive (see tail_write.h).
#include "tools/pkzip/tail_write.h"

#include "tools/pkzip/fault.h"
#include "tools/pkzip/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zum::pkzip {
namespace {

// A write of the length field within one sector lands whole: a sector is written
// whole, and a kill cannot cut a write in two inside one page either. So the fault
// points cut it only where it spans two sectors; every other write may be cut.
bool may_be_cut(const TailStep& step, std::uint64_t at) {
    return step.offset >= 2 || at / kSectorSize != (at + step.bytes.size() - 1) / kSectorSize;
}

bool run_step(int fd, std::uint64_t tail_start, const TailStep& step) {
    if (step.kind == TailStep::Kind::truncate) {
        if (ftruncate(fd, static_cast<off_t>(tail_start + step.size)) != 0) return false;
    } else {
        const std::uint64_t at = tail_start + step.offset;
        if (may_be_cut(step, at)) fault_torn_write(fd, step.bytes.data(), step.bytes.size(), at, step.what);
        if (!write_exactly(fd, at, step.bytes.data(), step.bytes.size())) return false;
    }
    fault_point(step.what, "after");
    return true;
}

}  // namespace

bool sync_data(int fd) { return fault_leaves_out("archive-sync") || fdatasync(fd) == 0; }

bool run_tail_plan(int fd, std::uint64_t tail_start, const TailPlan& plan) {
    for (const TailWindow& window : plan) {
        for (const TailStep& step : window)
            if (!run_step(fd, tail_start, step)) return false;
        fault_point("the archive's sync", "before");
        // Writes of one window may reach the disk in any order; this sync keeps the next window's
        // from overtaking them, which the plan's crash safety rests on.
        if (!sync_data(fd)) return false;
        fault_point("the archive's sync", "after");
    }
    return true;
}

bool read_tail(int fd, std::uint64_t tail_start, std::uint64_t max_size, Bytes& tail) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Testing size first keeps the unsigned subtraction from wrapping; a file ending exactly at
    // tail_start passes and yields an empty tail.
    if (size < tail_start || size - tail_start > max_size) {
        // fstat succeeded, so errno must be set here to give the caller a reason.
        errno = EINVAL;
        return false;
    }
    tail.resize(size - tail_start);
    return read_exactly(fd, tail_start, tail.data(), tail.size());
}

}  // namespace zum::pkzip
