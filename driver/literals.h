// The driver's string constants, in the order in which its steps first use them.
#pragma once

#include <cstdint>

#include "runtime/strings.h"

namespace zum {

inline constexpr int kCreditRows = 17;

enum Literal : std::uint8_t {
    kConfigName,  // "ZUM.CFG"
    kZipPattern,  // "*.ZIP"
    kEmpty,       // ""
    kBanner1,     // the three banner rows of the progress screen
    kBanner2,
    kBanner3,
    kFileNumber,       // "FILE NUMBER "
    kArchiver,         // "PKZIP.EXE"
    kArchiverOptions,  // " -z -q "
    kRedirectInput,    // " < "
    kCredits1,         // the seventeen rows of the credits screen
    kLiteralCount = kCredits1 + kCreditRows,
};

// The bytes of the archiver's command line besides the archive name and the
// comment path: "PKZIP.EXE", " -z -q " and " < ".
inline constexpr std::uint16_t kCommandFixedBytes = 19;

const LiteralPool& driver_pool();
// The offset of the entry's length field in the pool.
std::uint16_t literal_entry(Literal literal);

inline StrValue str_of(Runtime& rt, Literal literal) { return str_literal(rt, driver_pool(), literal_entry(literal)); }

}  // namespace zum
