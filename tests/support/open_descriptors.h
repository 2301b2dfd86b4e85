// How many file descriptors the process holds open: a run that leaks one per
// archive shows in the count taken at every archive.
#pragma once

namespace zum::test {

// The descriptors open at this moment, the one used to count them not counted;
// -1 when they cannot be listed.
int open_descriptor_count();

}  // namespace zum::test
