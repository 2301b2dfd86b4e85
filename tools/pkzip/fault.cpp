// The fault points of the stand-in: real only in the fault-injection build (see fault.h).
#include "tools/pkzip/fault.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zum::pkzip {

#ifdef PKZIP_FAULT_HOOK
namespace {

// Numbers the fault points in the order the program reaches them and ends the process at the one
// chosen in the environment. Plain points and torn writes share one counter, so adding or moving a
// call shifts the later numbers. Without PKZIP_FAULT_HOOK the functions do nothing.
long chosen_point() {
    static const long chosen = [] {
        const char* v = std::getenv("PKZIP_FAULT_AT");
        return v != nullptr ? std::strtol(v, nullptr, 10) : -1;
    }();
    return chosen;
}

long points_reached = 0;

bool stop_here(const char* what, const char* moment) {
    // Counting starts at 1, so neither -1 (unset) nor 0 (not a number) ever matches.
    if (++points_reached != chosen_point()) return false;
    std::fprintf(stderr, "PKZIP.EXE: stopped at fault point %ld: %s, %s\n", points_reached, what, moment);
    return true;
}

}  // namespace

void fault_point(const char* what, const char* moment) {
    if (stop_here(what, moment)) _exit(kFaultExitStatus);
}

void fault_torn_write(int fd, const unsigned char* data, std::uint64_t size, std::uint64_t offset, const char* what) {
    // Size is tested first, so a write too short to halve uses up no number; of 5 bytes, 2 get
    // written.
    if (size < 2 || !stop_here(what, "half written")) return;
    if (pwrite(fd, data, size / 2, static_cast<off_t>(offset)) < 0) _exit(kFaultExitStatus - 1);
    _exit(kFaultExitStatus);
}

bool fault_leaves_out(const char* part) {
    const char* left_out = std::getenv("PKZIP_FAULT_LEAVE_OUT");
    return left_out != nullptr && std::strcmp(left_out, part) == 0;
}
#else
void fault_point(const char*, const char*) {}
void fault_torn_write(int, const unsigned char*, std::uint64_t, std::uint64_t, const char*) {}
bool fault_leaves_out(const char*) { return false; }
#endif

}  // namespace zum::pkzip
