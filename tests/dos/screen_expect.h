// The check that two text screens hold the same characters and attributes, for the
// tests of the DOS machines.
#pragma once

#include <gtest/gtest.h>

#include "tests/dos/dos_pc.h"

namespace zum::test {

// Each row's text, and the first cell of each row whose attribute differs.
inline void expect_screens_equal(const TextScreen& got, const TextScreen& want) {
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(got.row_text(row), want.row_text(row)) << "row " << row;
        for (int column = 1; column <= 80; ++column) {
            if (got.attribute(row, column) != want.attribute(row, column)) {
                ADD_FAILURE() << "attribute of row " << row << ", column " << column;
                break;
            }
        }
    }
}

}  // namespace zum::test
