// The run time's interrupt handlers, the error report's rules and the timer.
#include <gtest/gtest.h>

#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

TEST(Handlers, AnOverflowRaises6AtTheCheckThatFollowsTheAddition) {
    TestPc t;
    std::int16_t fine = 0;
    t.run([&](Runtime& rt) {
        at(rt, 0x0123);
        fine = add_checked(rt, 32766, 1);
        at(rt, 0x0456);
        add_checked(rt, 32767, 1);
    });
    EXPECT_EQ(fine, 32767);
    EXPECT_EQ(t.error(), kErrorOverflow);
    EXPECT_EQ(t.rt().error.location_position, 0x0456);
}

TEST(Handlers, ADivisionFaultRaises11) {
    TestPc t;
    t.run([&](Runtime& rt) {
        Regs r{};
        rt.pc->int86(0x00, r);
    });
    EXPECT_EQ(t.error(), kErrorDivision);
}

TEST(Handlers, ACoprocessorExceptionIsRecordedAsPendingByItsKind) {
    struct Case {
        std::uint16_t status;  // exception flags
        std::uint16_t opcode;  // the instruction that raised it
        std::uint16_t pending;
    };
    const Case cases[] = {
        {0x0004, 0x0000, kErrorDivision},  // zero divide
        {0x0008, 0x0000, kErrorOverflow},  // overflow
        {0x0001, 0x071E, kErrorOverflow},  // invalid: FISTP m16 (DF /3)
        {0x0001, 0x0316, kErrorOverflow},  // invalid: FIST m32 (DB /2)
        {0x0001, 0x0036, kErrorDivision},  // invalid: FDIV m32 (D8 /6)
        {0x0001, 0x06F9, kErrorDivision},  // invalid: FDIVP (DE F9)
        {0x0001, 0x00C1, kErrorArgument},  // invalid: FADD st, st(1)
        {0x0010, 0x0000, 0},               // underflow is masked: no coprocessor exception
    };
    for (const auto& c : cases) {
        TestPc t;
        t.settings.coprocessor = true;  // initialised with the run's control word
        std::uint16_t pending = 0xFFFF;
        t.run([&](Runtime& rt) {
            t.pc().set_fpu_exception(c.status, c.opcode);
            Regs r{};
            rt.pc->int86(0x02, r);
            pending = rt.error.pending_error;
            check_pending_error(rt);
        });
        EXPECT_EQ(pending, c.pending) << "status " << c.status << " opcode " << c.opcode;
        EXPECT_EQ(t.error(), c.pending) << "check_pending_error raises what is pending";
    }
}

TEST(Handlers, APendingErrorIsReportedInPlaceOfTheRaisedOne) {
    TestPc t;
    t.run([&](Runtime& rt) {
        rt.error.pending_error = kErrorDivision;
        at(rt, 0x0010);
        raise_error(rt, kErrorFileNotFound);
    });
    EXPECT_EQ(t.error(), kErrorDivision);
    EXPECT_EQ(t.rt().error.pending_error, 0);
    EXPECT_EQ(t.rt().error.location_position, 0x0010);
}

TEST(Handlers, InternalErrorsHaveNoLocation) {
    TestPc t;
    t.run([&](Runtime& rt) {
        at(rt, 0x0010);
        raise_error(rt, kErrorMemoryBlocks);
    });
    EXPECT_EQ(t.error(), kErrorMemoryBlocks);
    EXPECT_EQ(t.rt().error.location_position, 0);
    // The error report re-initialises the coprocessor with the run's control word.
    EXPECT_EQ(t.pc().processor().fpu_inits.back(), 0x1332);
}

TEST(Handlers, TheKeyboardHandlerPassesKeysOnToTheHandlerBefore) {
    TestPc t;
    int passed_on = 0;
    t.run([&](Runtime& rt) {
        // A resident program's keyboard handler held the vector before the run.
        static int* counter;
        counter = &passed_on;
        const FarPtr theirs = rt.pc->handler_address([](void*, Regs&) { ++*counter; }, nullptr);
        const int i = 3;  // INT 09h in the saved table
        ASSERT_EQ(rt.vectors.vector[i], 0x09);
        rt.vectors.held[i] = theirs;
        Regs r{};
        rt.pc->int86(0x09, r);
        rt.pc->int86(0x09, r);
    });
    EXPECT_EQ(passed_on, 2);
}

TEST(ProgramStart, PutsTheTimerAndSpeakerIntoTheirStandardState) {
    TestPc t;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    std::uint32_t timer_vector_after = 0, timer_vector_at_start = 0;
    t.run([&](Runtime& rt) {
        timer_vector_at_start = t.vectors()[8];
        // Something changed the timer interrupt; program_start puts it back.
        t.pc().write16(8 * 4, 0x1234);
        t.pc().processor().port_writes.clear();
        program_start(rt);
        writes = t.pc().processor().port_writes;
        timer_vector_after = t.vectors()[8];
    });
    const std::vector<std::pair<std::uint16_t, std::uint8_t>> expected = {
        {0x61, 0x30 & ~0x03}, {0x43, 0x36}, {0x40, 0x00}, {0x40, 0x00}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(timer_vector_after, timer_vector_at_start);
}

TEST(ProgramStart, ClearsTheVariablesTheErrorStateAndTheStringSpace) {
    TestPc t;
    t.run([&](Runtime& rt) {
        str_assign(rt, t.vars().archive_dir, value_of(rt, "C:\\ZIPS"));
        t.vars().archive_number = 7;
        rt.error.pending_error = kErrorArgument;
        program_start(rt);
        EXPECT_EQ(t.vars().archive_dir.value.length, 0);
        EXPECT_EQ(t.vars().archive_number, 0);
        EXPECT_EQ(rt.error.pending_error, 0);
        EXPECT_EQ(rt.strings.live_values, 0);
    });
    EXPECT_EQ(t.error(), 0);
}

}  // namespace
}  // namespace zum::test
