// The outcome table's rows that need root (a small file system mounted read-only):
// each alone in a folder, as outcomes_test.cpp runs the others.
#include <gtest/gtest.h>

#include "tests/program/outcome_checks.h"

namespace zum::test {
namespace {

class OutcomeAloneAsRoot : public ::testing::TestWithParam<OutcomeRow> {};

TEST_P(OutcomeAloneAsRoot, TellsItsLineItsSummaryAndItsStatus) { expect_outcome_alone(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, OutcomeAloneAsRoot, ::testing::ValuesIn(outcome_rows_needing_root(true)),
                         outcome_row_name);

}  // namespace
}  // namespace zum::test
