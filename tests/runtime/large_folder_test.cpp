// Folders larger than a DOS directory can be: the search still delivers every
// archive once and ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/search.h"
#include "runtime/strings.h"
#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

// More entries than a 16-bit index counts, with the archives behind them in the
// folder's order: each archive is found exactly once and the search then ends.
TEST(LargeFolder, TheSearchFindsEachArchiveOnceBehindMoreThan65536Entries) {
    TestPc t;
    const auto folder = t.drive_c.path();
    for (int i = 0; i < 65600; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A%06d.TXT", i);
        std::ofstream(folder / name).put('x');
    }
    t.drive_c.write("Z1.ZIP", "z");
    t.drive_c.write("Z2.ZIP", "z");
    std::vector<std::string> found;
    t.run([&](Runtime& rt) {
        StrValue name = search_first(rt, value_of(rt, "*.ZIP"), 0);
        while (name.length != 0 && found.size() < 5) {
            found.push_back(bytes_of(rt, name));
            str_consume(rt, name);
            name = search_next(rt);
        }
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(found, (std::vector<std::string>{"Z1.ZIP", "Z2.ZIP"}));
}

}  // namespace
}  // namespace zum::test
