// The stand-in shows a name in its messages by zum's own rule for outside text: the
// two programs share no code, so the two writings of the rule are held to the same
// answers, on names that hold every kind of byte the rule tells apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostpc/core/printable.h"
#include "tools/pkzip/printable.h"

namespace zum::pkzip::test {
namespace {

TEST(PrintableName, IsZumsRuleForOutsideText) {
    const std::vector<std::string> names = {
        "plain.zip",
        "Sommerferien \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.zip",  // UTF-8, a four-byte one among them
        "esc\x1B[2Jclear",                                      // a control sequence
        "line\r\nend",
        "del\x7F",
        "c1\xC2\x85next",  // NEL, a C1 control
        "c1 csi \xC2\x9B"
        "31m",                        // CSI as a C1 control
        "lone \x9B csi",              // the same byte alone, no UTF-8
        "overlong \xE0\x80\xAF",      // "/" written in three bytes
        "overlong \xF0\x80\x80\xAF",  // and in four
        "surrogate \xED\xA0\x80",
        "beyond \xF4\x90\x80\x80",
        "cut short \xE2\x82",
        "stray \x80\xBF continuation",
        "latin-1 \xE9t\xE9",
        "back\\slash and \"quotes\"",
        std::string("nul\0byte", 8),
    };
    for (const std::string& name : names) {
        EXPECT_EQ(printable_name(name), hostpc::printable_text(name)) << hostpc::printable_text(name);
        for (const char c : printable_name(name)) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "a control byte is left in " << hostpc::printable_text(name);
        }
    }
}

}  // namespace
}  // namespace zum::pkzip::test
