// How many file descriptors the process holds open, read from /proc/self/fd.
#include "tests/support/open_descriptors.h"

#include <dirent.h>

#include <cctype>
#include <cstdlib>

namespace zum::test {

int open_descriptor_count() {
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr) return -1;
    const int own = ::dirfd(listing);
    int count = 0;
    while (const dirent* entry = ::readdir(listing)) {
        // "." and ".." are no descriptors; the listing's own is one only while counting.
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        if (std::atoi(entry->d_name) != own) ++count;
    }
    ::closedir(listing);
    return count;
}

}  // namespace zum::test
