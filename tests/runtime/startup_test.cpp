// The start-up: the machine facts, the handlers, the checks and their refusals.
#include <gtest/gtest.h>

#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

using hostpc::Cpu;

// A screen full of text, so that any change to it shows.
void fill_screen(hostpc::HostPc& pc) {
    // The colour text screen: 80 by 25 cells of two bytes, the character and then its attribute.
    std::uint8_t* buffer = pc.linear_memory(0xB8000);
    for (int i = 0; i < 80 * 25; ++i) {
        // The letters repeat after 26 cells and a row has 80, so each row starts two letters
        // further on than the one above: A, then C. Scrolling by one row would therefore show as
        // well.
        buffer[2 * i] = static_cast<std::uint8_t>('A' + i % 26);
        buffer[2 * i + 1] = 0x1E;
    }
}

struct Refusal {
    const char* what;
    Cpu cpu;
    std::uint8_t dos_major;
    int memory_after_data;  // paragraphs; 0: all the memory there is
    const char* message;
};

// Gives a failing case its short name instead of the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

class StartupRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(StartupRefusal, WritesItsMessageAndLeavesEverythingAsItWas) {
    const Refusal& r = GetParam();
    TestPc t;
    t.settings.cpu = r.cpu;
    t.settings.dos_major = r.dos_major;
    t.memory_after_data = r.memory_after_data;
    std::vector<std::uint32_t> vectors_before;
    std::vector<std::uint8_t> screen_before;
    // The picture before the run is taken here, on the PC that the start-up then works on, so the
    // comparisons below set the same memory against itself.
    t.prepare = [&](hostpc::HostPc& pc) {
        fill_screen(pc);
        for (std::uint32_t v = 0; v < 256; ++v) {
            // Vector v lies at address v * 4, the offset word first and the segment word after it:
            // vector 21h is at 84h. The segment goes into the high half.
            vectors_before.push_back(static_cast<std::uint32_t>(pc.read16(v * 4) | (pc.read16(v * 4 + 2) << 16)));
        }
        screen_before.assign(pc.linear_memory(0xB8000), pc.linear_memory(0xB8000) + 4000);
    };
    bool body_ran = false;
    const int rc = t.run([&](Runtime&) { body_ran = true; });
    EXPECT_FALSE(body_ran);
    // A refusal still returns 0, so only the message tells it from a normal end.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(t.standard_output(), r.message) << "no line end follows the message";
    // Function 4Ch came with DOS 2, so on the DOS 1 cases only the old way to end a program
    // exists.
    EXPECT_EQ(t.pc().dos().calls().back(), 0x00) << "the end is function 00h";
    EXPECT_EQ(t.vectors(), vectors_before);
    const std::vector<std::uint8_t> screen_after(t.pc().linear_memory(0xB8000), t.pc().linear_memory(0xB8000) + 4000);
    EXPECT_EQ(screen_after, screen_before);
}

// dos1_on_8088 fails two checks and must give the DOS message, so the version is checked before
// the processor. The memory case is one paragraph short of a string area, with a processor and a
// DOS that pass.
INSTANTIATE_TEST_SUITE_P(Cases, StartupRefusal,
                         testing::Values(Refusal{"dos1", Cpu::i80386, 1, 0, "Requires DOS 2/3.XX"},
                                         Refusal{"dos1_on_8088", Cpu::i8088, 1, 0, "Requires DOS 2/3.XX"},
                                         Refusal{"memory", Cpu::i80386, 5, StringSpace::area_paragraphs - 1,
                                                 "Program too big"},
                                         Refusal{"i8088", Cpu::i8088, 5, 0, "No 80286/80386"},
                                         Refusal{"i8086", Cpu::i8086, 3, 0, "No 80286/80386"},
                                         Refusal{"i80186", Cpu::i80186, 2, 0, "No 80286/80386"}),
                         [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.what); });

TEST(Startup, MemoryForOneStringAreaIsEnough) {
    TestPc t;
    // The exact limit: one paragraph less is the refused memory case above.
    t.memory_after_data = StringSpace::area_paragraphs;
    bool body_ran = false;
    t.run([&](Runtime&) { body_ran = true; });
    EXPECT_TRUE(body_ran);
    EXPECT_EQ(t.standard_output(), "");
}

TEST(Startup, NeverAsksForACoprocessor) {
    // Every option is tried with and without a coprocessor on both processors, 16 runs in all.
    // Even 87=N or a value that makes no sense must neither stop the program nor print anything.
    for (const char* option : {"87=Y", "87=N", "87=maybe", "NOTHING=1"}) {
        for (bool fitted : {false, true}) {
            for (Cpu cpu : {Cpu::i80286, Cpu::i80386}) {
                TestPc t;
                t.settings.environment.push_back(option);
                t.settings.coprocessor = fitted;
                t.settings.cpu = cpu;
                bool body_ran = false;
                t.run([&](Runtime&) { body_ran = true; });
                EXPECT_TRUE(body_ran) << option;
                EXPECT_EQ(t.standard_output(), "") << option;
            }
        }
    }
}

TEST(Startup, TheCoprocessorIsUsedByOptionOrByTheEquipmentWord) {
    struct Case {
        const char* option;
        bool fitted;
        bool used;
    };
    // A value starting with Y or T turns it on and one starting with N or F turns it off, against
    // what is fitted; small letters and a space for the equals sign work too. With 87=X, or with
    // X87, which is another name, the fitted hardware decides.
    const Case cases[] = {
        {"87=Y", false, true},  {"87=yes", false, true}, {"87=T", false, true}, {"87=N", true, false},
        {"87 no", true, false}, {"87=F", true, false},   {"87=X", true, true},  {"87=X", false, false},
        {"X87=N", true, true},  {"", true, true},        {"", false, false},
    };
    for (const auto& c : cases) {
        TestPc t;
        if (*c.option) t.settings.environment.push_back(c.option);
        t.settings.coprocessor = c.fitted;
        bool used = false;
        t.run([&](Runtime& rt) { used = rt.facts.fpu_used; });
        EXPECT_EQ(used, c.used) << c.option << " fitted " << c.fitted;
        // A coprocessor that is used is initialised with the run's control word.
        const auto& inits = t.pc().processor().fpu_inits;
        // The check for an empty list comes first, as front() on one is undefined. Both directions
        // count: an unused coprocessor must not get this word as its first.
        EXPECT_EQ(!inits.empty() && inits.front() == 0x1332, c.used) << c.option;
    }
}

TEST(Startup, NotesTheDosVersionAndTheProgramsEnvironment) {
    TestPc t;
    t.settings.dos_major = 3;
    t.settings.dos_minor = 30;
    std::uint8_t major = 0, minor = 0;
    std::uint16_t env = 0;
    t.run([&](Runtime& rt) {
        major = rt.facts.dos_major;
        minor = rt.facts.dos_minor;
        env = rt.facts.env_seg;
    });
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 30);
    // Compared with the PC's own value, as the segment depends on how the program was loaded.
    EXPECT_EQ(env, t.pc().environment_seg());
}

TEST(Startup, TakesOverItsVectorsAndGivesThemAllBackAtTheEnd) {
    TestPc t;
    std::vector<std::uint32_t> before, during;
    // Read inside the body, while the handlers are in place; after the run they have been given
    // back.
    t.run([&](Runtime&) { during = t.vectors(); });
    // A fresh PC's table, to compare with.
    hostpc::HostPc fresh(t.settings);
    for (std::uint32_t v = 0; v < 256; ++v) {
        before.push_back(static_cast<std::uint32_t>(fresh.read16(v * 4) | (fresh.read16(v * 4 + 2) << 16)));
    }
    const std::uint8_t taken[] = {0x00, 0x02, 0x04, 0x09, 0x24, 0x34, 0x35, 0x36,
                                  0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E};
    for (int v = 0; v < 256; ++v) {
        const bool is_taken = std::find(std::begin(taken), std::end(taken), v) != std::end(taken);
        // Checked both ways: each listed vector must have changed, and each of the others must be
        // untouched.
        EXPECT_EQ(during[static_cast<std::size_t>(v)] != before[static_cast<std::size_t>(v)], is_taken)
            << "vector " << v;
    }
    EXPECT_EQ(t.vectors(), before);
}

}  // namespace
}  // namespace zum::test
