// The string space keeps no storage idle: a value's storage, once released, serves
// the next value wherever it lies in its area, released neighbours joined, so a run
// meets error 7 only when the live values fill the memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hostpc/shell/program_exec.h"
#include "tests/support/test_pc.h"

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

// A value at the end of the used part goes while the storage before it is already
// released: both join the free tail, so a value that fits there is made in the
// area taken, with memory for one area and with room for more.
class FreedBeforeTheEnd : public ::testing::TestWithParam<int> {};

TEST_P(FreedBeforeTheEnd, JoinsTheFreeTailAndServesTheNextValue) {
    TestPc t;
    t.memory_after_data = GetParam() * StringSpace::area_paragraphs;
    int areas_taken = 0;
    bool kept = false;
    t.run([&](Runtime& rt) {
        StrVar v1{}, v2{}, v3{}, v4{};
        str_assign(rt, v1, value_of(rt, text(16000, '1')));
        str_assign(rt, v2, value_of(rt, text(8000, '2')));
        str_assign(rt, v3, value_of(rt, text(100, '3')));
        str_assign(rt, v2, str_empty());
        str_assign(rt, v3, str_empty());
        str_assign(rt, v4, value_of(rt, text(9000, '4')));
        for (const StringArea& area : rt.strings.areas) areas_taken += area.seg != 0;
        kept = bytes_of(rt, str_var(v1)) == text(16000, '1') && bytes_of(rt, str_var(v4)) == text(9000, '4');
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(areas_taken, 1);
    EXPECT_TRUE(kept);
}

INSTANTIATE_TEST_SUITE_P(MemoryForAreas, FreedBeforeTheEnd, ::testing::Values(1, 2));

// The model of the randomised run below: what the live values leave free in the
// areas taken, seen from the values alone. A value takes its length word and its
// bytes, kept to an even size; every byte of an area past its own bookkeeping that
// no live value holds is free, and free bytes side by side are one block.
std::size_t storage_of(std::size_t length) { return StringSpace::value_header + length + (length & 1u); }

struct FreeSpace {
    int areas = 0;             // areas taken
    std::size_t largest = 0;   // the largest free block of those areas
    bool overlapping = false;  // two live values share a byte
};

template <std::size_t N>
FreeSpace free_space(const Runtime& rt, const StrVar (&vars)[N]) {
    FreeSpace space;
    for (const StringArea& area : rt.strings.areas) {
        if (area.seg == 0) continue;
        ++space.areas;
        std::vector<std::pair<std::size_t, std::size_t>> held;  // each live value's storage, [begin, end)
        for (const StrVar& var : vars) {
            const StrValue& v = var.value;
            if (v.length != 0 && v.seg == area.seg) {
                held.emplace_back(v.off - StringSpace::value_header,
                                  v.off + storage_of(v.length) - StringSpace::value_header);
            }
        }
        std::sort(held.begin(), held.end());
        std::size_t free_from = StringSpace::area_header;
        for (const auto& [begin, end] : held) {
            if (begin < free_from) space.overlapping = true;
            if (begin > free_from) space.largest = std::max(space.largest, begin - free_from);
            free_from = std::max(free_from, end);
        }
        space.largest = std::max(space.largest, StringSpace::area_size - free_from);
    }
    return space;
}

// Values of random sizes come and go over an area or two until memory runs out,
// one run per seed. Before every request the model looks at the areas taken: a
// value that fits a free block of theirs must be made there (no new area, no
// error 7), and error 7 may come only when no free block holds the value and the
// memory has no room for another area.
TEST(ReleasedStorage, RunsOutOnlyWhenNoFreeBlockOfTheAreasTakenHoldsTheValue) {
    constexpr int kVars = 6;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const int memory_areas = 1 + static_cast<int>(seed % 2);
        TestPc t;
        t.memory_after_data = memory_areas * StringSpace::area_paragraphs;
        FreeSpace before;
        std::size_t asked = 0;
        bool fit_but_took_an_area = false, overlapping = false;
        t.run([&](Runtime& rt) {
            StrVar vars[kVars] = {};
            std::mt19937 random(seed);
            for (int step = 0; step < 300; ++step) {
                StrVar& var = vars[random() % kVars];
                if (random() % 3 == 0) {
                    str_assign(rt, var, str_empty());
                    continue;
                }
                const std::size_t length = 1 + random() % 14000;
                before = free_space(rt, vars);
                overlapping = overlapping || before.overlapping;
                asked = storage_of(length);
                const StrValue made = value_of(rt, text(length, 'v'));
                fit_but_took_an_area =
                    fit_but_took_an_area || (asked <= before.largest && free_space(rt, vars).areas > before.areas);
                str_assign(rt, var, made);
            }
        });
        EXPECT_FALSE(overlapping);
        EXPECT_FALSE(fit_but_took_an_area);
        if (t.error() == kErrorOutOfMemory) {
            EXPECT_GT(asked, before.largest);
            EXPECT_EQ(before.areas, memory_areas);
        } else {
            EXPECT_EQ(t.error(), 0);
        }
    }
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
