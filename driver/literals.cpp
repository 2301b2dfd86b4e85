// The driver's literal pool, built from its texts when the program is compiled:
// each entry a 16-bit length and its code page 437 bytes.
#include "driver/literals.h"

#include <array>

#include "driver/cp437.h"
#include "driver/telephone.h"

namespace zum {

namespace {

// The order must match the Literal enum, whose values index this table: the entry at kFileNumber
// (6) has to be "FILE NUMBER ". A missing row would leave a null pointer at the end, which
// characters() cannot read.
constexpr const char* kTexts[kLiteralCount] = {
    "ZUM.CFG",
    "*.ZIP",
    "",
    "╥─┐╥─┐╓─┐╥─┐╓─┐╥─┐╥┌╥─┐╓─┐",
    "╟─┘╟┬┘╟─ ╟─┘╟─┤╟┬┘║ ║ │║┌┐",
    "╨  ╨└┘╙─┘╨  ╨ ┴╨└┘╨ ╨ ┴╙─┘",
    "FILE NUMBER ",
    "PKZIP.EXE",
    " -z -q ",
    " < ",
    // The studio: TROV.
    "╒═╦═╕ ╔══╗ ╔══╗ ╥  ╥",
    "  ║   ╠═╦╝ ║  ║ ║  ║",
    "  ║   ║ ╚╗ ║  ║ ╚╗╔╝",
    "  ╨   ╨  ╨ ╚══╝  ╚╝  ",
    // Entertainment.
    "╒╦══╕     ╥         ╥      o                ╥ ",
    " ╠═╡ ╒╦═╗╒╬╕╔═╗╒╦═╗╒╬╕╒═╗ ╒╗╒╦═╗╒╦╦╗╔═╗╒╦═╗╒╬╕",
    " ║    ║ ║ ║ ╠═╝ ║ ╜ ║ ╔═╣  ║ ║ ║ ║╨║╠═╝ ║ ║ ║ ",
    "╘╩══╛ ╨ ╨ ╚╛╚═╛ ╨   ╚╛╚═╩╛ ╨ ╨ ╨ ╨ ╨╚═╛ ╨ ╨ ╚╛",
    // Presents.
    "                        ╒╦══╗                  ╥    ",
    "                         ╠══╝╒╦═╗╔═╗╔═╕╔═╗╒╦═╗╒╬╕╔═╕",
    "                         ║    ║ ╜╠═╝╚═╗╠═╝ ║ ║ ║ ╚═╗",
    "                         ╨    ╨  ╚═╛╘═╝╚═╛ ╨ ╨ ╚╛╘═╝",
    // The telephone number.
    kTelephone[0].data(),
    kTelephone[1].data(),
    kTelephone[2].data(),
    kTelephone[3].data(),
    kTelephone[4].data(),
};

// Not constexpr: reaching it while the pool is built stops the build.
inline void a_character_the_screens_cannot_show() {}

// Counts decoded characters, not UTF-8 bytes, because each becomes one pool byte: "╥─┐" is 9 bytes
// in the source but counts as 3.
constexpr int characters(const char* text) {
    int n = 0;
    for (int i = 0; text[i] != 0; ++n) utf8_next(text, i);
    return n;
}

// Each text costs its characters plus two bytes for the length, with no terminator, so the empty
// text still takes 2.
constexpr int pool_size() {
    int size = 0;
    for (const char* text : kTexts) size += 2 + characters(text);
    return size;
}

constexpr int kPoolSize = pool_size();
// Entry offsets and the pool's length are narrowed to 16 bits below; a larger pool would make
// those casts wrap silently.
static_assert(kPoolSize <= 65535);

struct BuiltPool {
    std::array<std::uint8_t, kPoolSize> bytes;
    std::array<std::uint16_t, kLiteralCount> entry;
};

// Offsets follow from the lengths: "ZUM.CFG" at 0 takes 2 + 7 bytes, so "*.ZIP" starts at 9 and
// the empty text at 16.
constexpr BuiltPool build_pool() {
    BuiltPool built{};
    int at = 0;
    for (int e = 0; e < kLiteralCount; ++e) {
        const char* text = kTexts[e];
        const int length = characters(text);
        built.entry[static_cast<unsigned>(e)] = static_cast<std::uint16_t>(at);
        // The length goes low byte first: 26 is stored as 1A 00.
        built.bytes[static_cast<unsigned>(at++)] = static_cast<std::uint8_t>(length & 0xFF);
        built.bytes[static_cast<unsigned>(at++)] = static_cast<std::uint8_t>(length >> 8);
        for (int i = 0; text[i] != 0;) {
            const std::uint8_t code = cp437_code(utf8_next(text, i));
            if (code == 0) a_character_the_screens_cannot_show();
            built.bytes[static_cast<unsigned>(at++)] = code;
        }
    }
    return built;
}

constexpr BuiltPool kBuilt = build_pool();

// The credit rows have the widths the screen layout is drawn for.
constexpr bool credit_widths_hold() {
    // Four rows, four, four, then five of the telephone number, whose 41 is 2 + 9 + 2 + 2 + 9 + 5
    // + 12.
    constexpr int widths[17] = {20, 20, 20, 21, 46, 46, 46, 46, 52, 52, 52, 52, 41, 41, 41, 41, 41};
    for (int r = 0; r < 17; ++r) {
        if (characters(kTexts[kCredits1 + r]) != widths[r]) return false;
    }
    return characters(kTexts[kBanner1]) == 26 && characters(kTexts[kBanner2]) == 26 &&
           characters(kTexts[kBanner3]) == 26;
}
static_assert(credit_widths_hold());
// 9 + 7 + 3 = 19, so changing one of these texts means changing kCommandFixedBytes too.
static_assert(characters(kTexts[kArchiver]) + characters(kTexts[kArchiverOptions]) +
                  characters(kTexts[kRedirectInput]) ==
              kCommandFixedBytes);

const LiteralPool kPool{kBuilt.bytes.data(), static_cast<std::uint16_t>(kPoolSize)};

}  // namespace

const LiteralPool& driver_pool() { return kPool; }

// The index is unchecked, so kLiteralCount itself must not be passed.
std::uint16_t literal_entry(Literal literal) { return kBuilt.entry[literal]; }

}  // namespace zum
