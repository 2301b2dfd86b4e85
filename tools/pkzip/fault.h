// Points where the fault-injection build of the stand-in (pkzip-fault) can be stopped,
// as a kill or a power cut would stop it, so that tests can look at the archive and
// its journal in each state. In the real program they do nothing.
//
// pkzip-fault reads PKZIP_FAULT_AT=N and stops (exit status 99) at the Nth point it
// reaches, after naming it on standard error. A point in the middle of a write first
// writes the first half of its bytes. PKZIP_FAULT_LEAVE_OUT leaves a part out.
#pragma once

#include <cstdint>

namespace zum::pkzip {

inline constexpr int kFaultExitStatus = 99;

// `what` names the step, `moment` where in it the program is ("after", "before").
void fault_point(const char* what, const char* moment);

// Called right before a write of `size` bytes at `offset`; counts as the write's middle.
void fault_torn_write(int fd, const unsigned char* data, std::uint64_t size, std::uint64_t offset, const char* what);

// True when PKZIP_FAULT_LEAVE_OUT names this part of the protocol, so that a test can
// show what the part is there for: "journal" (stamp without one) or "archive-sync"
// (never sync the archive); or "openat2", so that a test can take the road of a
// kernel without it. Always false in the real program.
bool fault_leaves_out(const char* part);

}  // namespace zum::pkzip
