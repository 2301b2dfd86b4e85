// The check of the central directories that the candidates for the end record claim,
// all of them in one pass over the file, so that a tail full of false records costs
// about what one plain archive's directory costs.
//
// A directory checks out when its headers, walked from its start one after another by
// their own lengths, number exactly the record's count and end exactly where it must
// end. The walk from an offset is the same whichever record asked for it, so the walks
// go forward together in the order of their offsets: walks that reach the same header
// go on as one, each header is read once, and the file is read forward, each byte of
// the directories at most once.
#pragma once

#include <cstdint>
#include <vector>

namespace zum::pkzip {

struct DirectoryClaim {
    std::uint64_t start = 0;    // where the first header must be
    std::uint64_t end = 0;      // where the last header must end
    std::uint64_t entries = 0;  // how many headers, at least 1
    // Too large a directory to walk: only its first signature is looked at.
    bool first_signature_only = false;
};

// What the walks read; for the fuzz target's check of the bounds.
struct WalkCost {
    std::uint64_t bytes_read = 0;  // from the file, the first signatures included
    std::uint64_t reads = 0;       // read calls
    std::uint64_t headers = 0;     // headers taken apart
};

// The bytes the walks may read and the headers they may take apart, together: twice
// the largest directory a walk is given, so that an archive's own directory and that of
// an archive stored as its last member (whose end record lies in the tail too) fit,
// false records beside them. A file whose claims need more is a crafted one.
inline constexpr std::uint64_t kWalkLimit = 64u << 20;
inline constexpr std::uint64_t kWalkBudgetBytes = 2 * kWalkLimit;
inline constexpr std::uint64_t kWalkBudgetHeaders = kWalkBudgetBytes / 46;
// The walks read the file forward in pieces of this size.
inline constexpr std::uint64_t kWalkChunk = 256u << 10;

enum class Walked {
    done,    // every claim has its answer
    costly,  // the claims would take more than the budget; no answers
};

// For each claim, whether its directory checks out (answers[i] for claims[i]). A
// header the file does not hold (cut short, or a read that fails) ends a walk there.
Walked walk_directories(int fd, std::uint64_t file_size, const std::vector<DirectoryClaim>& claims,
                        std::vector<bool>& answers, WalkCost& cost);

}  // namespace zum::pkzip
