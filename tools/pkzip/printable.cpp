// Names made safe to show.
#include "tools/pkzip/printable.h"

#include <cstdint>
#include <cstdio>

namespace zum::pkzip {

namespace {

// The length of the UTF-8 sequence that starts with b; 0 for a byte that starts none.
std::size_t sequence_length(unsigned char b) {
    if (b < 0x80) return 1;
    // C0 and C1 could only begin overlong two-byte forms, so they start nothing here, and the
    // overlong test in printable_name needs no case for n == 2.
    if (b >= 0xC2 && b < 0xE0) return 2;
    if (b >= 0xE0 && b < 0xF0) return 3;
    if (b >= 0xF0 && b < 0xF5) return 4;
    return 0;
}

}  // namespace

std::string printable_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        const auto b = static_cast<unsigned char>(name[i]);
        std::size_t n = sequence_length(b);
        std::uint32_t code = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
        for (std::size_t k = 1; k < n; ++k) {
            // Past the end of the name a 0 stands in, which is no continuation byte, so a sequence
            // cut short is rejected without reading outside the view.
            const auto c = i + k < name.size() ? static_cast<unsigned char>(name[i + k]) : 0;
            if ((c & 0xC0) != 0x80) {
                n = 0;
                break;
            }
            code = (code << 6) | (c & 0x3Fu);
        }
        // E0 80 AF, for example, decodes to 0x2F, below 0x800.
        const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
        const bool unsafe = n == 0 || overlong || code < 0x20 || (code >= 0x7F && code < 0xA0) ||
                            (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF || code == '\\' || code == '"';
        if (unsafe) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
            // One byte is escaped and the next is judged afresh: C2 9B, a C1 control, comes out as
            // \xC2\x9B.
            ++i;
            continue;
        }
        out.append(name, i, n);
        i += n;
    }
    return out;
}

}  // namespace zum::pkzip
