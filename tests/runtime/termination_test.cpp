// How a run ends: through DOS function 4Ch, with return code 0, whatever happened.
#include <gtest/gtest.h>

#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

TEST(Termination, AnErrorEndsTheRunThroughFunction4ChWithReturnCode0) {
    TestPc t;
    bool went_on = false;
    t.run([&](Runtime& rt) {
        raise_error(rt, kErrorFileNotFound);
        went_on = true;
    });
    EXPECT_FALSE(went_on);
    EXPECT_EQ(t.return_code(), 0);
    EXPECT_EQ(t.error(), kErrorFileNotFound);
    ASSERT_FALSE(t.pc().dos().calls().empty());
    EXPECT_EQ(t.pc().dos().calls().back(), 0x4C);
}

TEST(Termination, TheNormalEndIsFunction4ChWithReturnCode0) {
    TestPc t;
    t.run([](Runtime&) {});
    EXPECT_EQ(t.return_code(), 0);
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.pc().dos().calls().back(), 0x4C);
}

}  // namespace
}  // namespace zum::test
