// The string space keeps no storage idle: a value's storage, once released, serves
// the next value wherever it lies in its area, released neighbours joined, so a run
// meets error 7 only when the live values fill the memory.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "hostpc/shell/program_exec.h"
#include "test_pc.h"

namespace zum::test {
namespace {

std::string text(std::size_t n, char c) { return std::string(n, c); }

struct Hole {
    const char* name;
    std::size_t before, freed_first, freed_second, after, asked;
};

void PrintTo(const Hole& c, std::ostream* os) { *os << c.name; }

class ReleasedStorage : public ::testing::TestWithParam<Hole> {};

// One area: values around a hole; the hole alone has room for the value asked for.
TEST_P(ReleasedStorage, ServesTheNextValueWhereItLies) {
    const Hole c = GetParam();
    TestPc t;
    t.memory_after_data = StringSpace::area_paragraphs;
    bool kept = false;
    t.run([&](Runtime& rt) {
        StrVar before{}, first{}, second{}, after{}, asked{};
        str_assign(rt, before, value_of(rt, text(c.before, 'b')));
        str_assign(rt, first, value_of(rt, text(c.freed_first, 'f')));
        if (c.freed_second != 0) str_assign(rt, second, value_of(rt, text(c.freed_second, 's')));
        if (c.after != 0) str_assign(rt, after, value_of(rt, text(c.after, 'a')));
        str_assign(rt, first, str_empty());
        str_assign(rt, second, str_empty());
        str_assign(rt, asked, value_of(rt, text(c.asked, 'q')));
        kept = bytes_of(rt, str_var(before)) == text(c.before, 'b') &&
               bytes_of(rt, str_var(after)) == text(c.after, 'a') && bytes_of(rt, str_var(asked)) == text(c.asked, 'q');
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_TRUE(kept);
}

INSTANTIATE_TEST_SUITE_P(Holes, ReleasedStorage,
                         ::testing::Values(Hole{"AtTheEndOfTheArea", 1, 30000, 0, 0, 30000},
                                           Hole{"BetweenTwoValues", 1, 30000, 0, 1, 30000},
                                           Hole{"TwoReleasedNeighboursJoined", 1, 15000, 14998, 1, 29000},
                                           Hole{"LargerThanAsked", 100, 20000, 0, 12000, 5000}),
                         [](const ::testing::TestParamInfo<Hole>& hole) { return std::string(hole.param.name); });

TEST(ReleasedStorage, StillRunsOutWhenTheLiveValuesFillTheMemory) {
    TestPc t;
    t.memory_after_data = StringSpace::area_paragraphs;
    t.run([&](Runtime& rt) {
        StrVar a{}, b{};
        str_assign(rt, a, value_of(rt, text(16000, 'a')));
        str_assign(rt, b, value_of(rt, text(16000, 'b')));
        value_of(rt, text(1000, 'c'));
    });
    EXPECT_EQ(t.error(), kErrorOutOfMemory);
}

// Values of every size come and go in random order in one area: every value keeps
// its bytes through the splitting and joining of the storage around it, and the
// space never runs out while a quarter of it is live.
TEST(ReleasedStorage, ValuesComingAndGoingInRandomOrderKeepTheirBytes) {
    TestPc t;
    t.memory_after_data = StringSpace::area_paragraphs;
    constexpr int kSlots = 16;
    std::string expected[kSlots];
    bool kept = true;
    t.run([&](Runtime& rt) {
        StrVar slots[kSlots] = {};
        std::mt19937 random(1989);
        for (int step = 0; step < 20000 && kept; ++step) {
            const int i = static_cast<int>(random() % kSlots);
            const std::size_t length = random() % 1000;
            expected[i] = text(length, static_cast<char>('a' + step % 26));
            str_assign(rt, slots[i], value_of(rt, expected[i]));
            for (int j = 0; j < kSlots; ++j) kept = kept && bytes_of(rt, str_var(slots[j])) == expected[j];
        }
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_TRUE(kept);
}

// With one string area and just the room a child needs above it, a long run whose
// values come and go in the middle of the area ends with the credits.
TEST(ReleasedStorage, ALongRunOnOneStringAreaEndsWithTheCredits) {
    TestPc t;
    t.memory_after_data = StringSpace::area_paragraphs + hostpc::ProgramExec::kChildParagraphs;
    t.settings.record_commands = true;
    std::filesystem::create_directories(t.drive_c.path() / "ZIPS");
    for (int i = 0; i < 2000; ++i) {
        std::ofstream(t.drive_c.path() / "ZIPS" / ("a long archive name number " + std::to_string(i) + ".zip"))
            .put('z');
    }
    t.drive_c.write("COMMENTS/THE COMMENT OF EVERY ARCHIVE.TXT", "c\r\n");
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENTS\\THECOM~1.TXT\r\n");
    t.run_program();
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.commands().size(), 2000u);
}

}  // namespace
}  // namespace zum::test
