// DOS calls and the conversion of their failures into run-time error numbers.
#include <gtest/gtest.h>

#include "hostpc/kernel/dos_kernel.h"
#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

// The error number that a failure of function 19h with the DOS error code gives
// under the DOS version.
ErrorCode converted(int dos_major_int, int dos_code_int) {
    // The parameters are plain ints so that the tests can pass elements of a brace list without a
    // cast. The major version has to fit in 8 bits and the code in 16.
    const auto dos_major = static_cast<std::uint8_t>(dos_major_int);
    const auto dos_code = static_cast<std::uint16_t>(dos_code_int);
    TestPc t;
    t.settings.dos_major = dos_major;
    t.prepare = [&](hostpc::HostPc& pc) {
        pc.dos().set_call_hook([&pc, dos_code](Regs& r) {
            // Returning false declines the call, so the hook leaves the other DOS functions alone
            // and only function 19h fails.
            if (r.ah() != 0x19) return false;
            pc.dos().fail(r, dos_code);
            return true;
        });
    };
    ErrorCode e = 0;
    t.run([&](Runtime& rt) {
        Regs r{};
        r.ax = 0x1900;
        // dos_call hands the error number back instead of raising it, so the lambda runs on and e
        // can be compared after the run.
        e = dos_call(rt, r);
    });
    return e;
}

// The critical-error column, codes 0 to 15.
constexpr ErrorCode kCritical[16] = {kErrorProtected,     kErrorNoSuchDrive,  kErrorNotReady,     kErrorUnclassified,
                                     kErrorMediumFault,   kErrorUnclassified, kErrorMediumFault,  kErrorMediumFault,
                                     kErrorMediumFault,   kErrorNoPaper,      kErrorMediumFault,  kErrorMediumFault,
                                     kErrorDeviceFailure, kErrorUnclassified, kErrorUnclassified, kErrorUnclassified};

TEST(ErrorFromCritical, ConvertsEveryCode) {
    for (std::uint16_t code = 0; code < 16; ++code) {
        // The conversion is called directly, without a PC, and the code is the index into the
        // column: code 2 must give kErrorNotReady, code 9 kErrorNoPaper.
        EXPECT_EQ(error_from_critical(code), kCritical[code]) << "critical code " << code;
    }
}

TEST(ErrorFromDos, UnderDos2TheCodeItselfCountsAndEveryCodeFrom19Gives70) {
    const ErrorCode table[19] = {kErrorUnclassified, kErrorNoAccess,     kErrorFileNotFound, kErrorPathNotFound,
                                 kErrorNoHandle,     kErrorNoAccess,     kErrorUnclassified, kErrorMemoryBlocks,
                                 kErrorOutOfMemory,  kErrorMemoryBlocks, kErrorMemoryBlocks, kErrorUnclassified,
                                 kErrorUnclassified, kErrorUnclassified, kErrorNoSuchDrive,  kErrorNoSuchDrive,
                                 kErrorNoAccess,     kErrorOtherDevice,  kErrorFileNotFound};
    for (std::uint16_t code = 0; code < 19; ++code) EXPECT_EQ(converted(2, code), table[code]) << "code " << code;
    // The samples include codes that DOS 3 treats differently. Code 20 gives kErrorProtected here,
    // but kErrorNoSuchDrive under DOS 3, where it counts as critical error 1.
    for (int code : {19, 20, 31, 32, 33, 34, 83, 255})
        EXPECT_EQ(converted(2, code), kErrorProtected) << "code " << code;
}

TEST(ErrorFromDos, UnderDos3AndLaterTheExtendedErrorCounts) {
    const ErrorCode table[19] = {kErrorUnclassified, kErrorNoAccess,     kErrorFileNotFound, kErrorPathNotFound,
                                 kErrorNoHandle,     kErrorNoAccess,     kErrorUnclassified, kErrorMemoryBlocks,
                                 kErrorOutOfMemory,  kErrorMemoryBlocks, kErrorMemoryBlocks, kErrorUnclassified,
                                 kErrorUnclassified, kErrorUnclassified, kErrorNoSuchDrive,  kErrorNoSuchDrive,
                                 kErrorNoAccess,     kErrorOtherDevice,  kErrorFileNotFound};
    for (int major : {3, 5}) {
        for (std::uint16_t code = 0; code < 19; ++code) EXPECT_EQ(converted(major, code), table[code]) << code;
        // Codes 19 to 31 are the critical errors moved up by 19, so code 21 is looked up as
        // kCritical[2], kErrorNotReady. Code 31 reaches index 12; the last three entries of the
        // column are checked only by the direct test above.
        for (std::uint16_t code = 19; code <= 31; ++code) {
            EXPECT_EQ(converted(major, code), kCritical[code - 19]) << "code " << code;
        }
        // The shift by 19 must stop at 31: code 32 would otherwise land on kCritical[13],
        // kErrorUnclassified.
        EXPECT_EQ(converted(major, 32), kErrorProtected) << "sharing violation";
        EXPECT_EQ(converted(major, 33), kErrorProtected) << "lock violation";
        for (int code : {34, 50, 83, 255}) EXPECT_EQ(converted(major, code), kErrorNoAccess) << "code " << code;
    }
}

TEST(DosCall, ACriticalErrorDuringASuccessfulCallStillFailsIt) {
    TestPc t;
    t.prepare = [](hostpc::HostPc& pc) {
        pc.dos().set_call_hook([&pc](Regs& r) {
            if (r.ah() != 0x19) return false;
            // The drive is not ready, the handler answers "ignore", DOS carries on.
            pc.dos().critical_error(2, 2, hostpc::Transfer::reading);
            // DOS reports success with carry clear, so the failure that dos_call returns can come
            // only from the recorded critical error.
            r.set_al(2);
            r.carry = false;
            return true;
        });
    };
    ErrorCode first = 0, second = 0;
    // It starts at 1, so the 0 expected below proves that the record was really read.
    std::uint16_t record_after = 1;
    t.run([&](Runtime& rt) {
        Regs r{};
        r.ax = 0x1900;
        first = dos_call(rt, r);
        // The record is read before the second call; otherwise its being clear could be the work
        // of that call's start instead of the first call's end.
        record_after = rt.dos.critical_error_record;
        Regs q{};
        q.ax = 0x3000;
        second = dos_call(rt, q);
    });
    EXPECT_EQ(first, kErrorNotReady);
    EXPECT_EQ(record_after, 0) << "the record is cleared when read";
    EXPECT_EQ(second, 0) << "the next call starts with a clear record";
}

TEST(DosCall, TheRunTimesHandlerAnswersIgnoreAndNoPromptIsShown) {
    TestPc t;
    std::uint8_t answer = 0xFF;
    t.prepare = [&](hostpc::HostPc& pc) {
        pc.dos().set_call_hook([&pc, &answer](Regs& r) {
            if (r.ah() != 0x19) return false;
            // The second argument is the critical code. 0Ch is index 12 of kCritical, hence the
            // kErrorDeviceFailure expected below. The answer starts at 0FFh, so a 0 shows that the
            // handler was asked.
            answer = static_cast<std::uint8_t>(pc.dos().critical_error(0, 0x0C, hostpc::Transfer::reading));
            // DOS fails the call with a code of its own as well. By the tables above, 83 alone
            // would give kErrorProtected under DOS 2 and kErrorNoAccess from DOS 3 on, so the
            // expected number shows that the critical error takes precedence.
            pc.dos().fail(r, 83);
            return true;
        });
    };
    ErrorCode e = 0;
    t.run([&](Runtime& rt) {
        Regs r{};
        r.ax = 0x1900;
        e = dos_call(rt, r);
    });
    EXPECT_EQ(answer, 0) << "ignore";
    EXPECT_EQ(e, kErrorDeviceFailure) << "general failure, whatever DOS said";
    EXPECT_EQ(t.standard_output(), "");
}

}  // namespace
}  // namespace zum::test
