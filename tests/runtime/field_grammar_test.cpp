// The field grammar of sequential input, case by case over real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/files_helpers.h"

namespace zum::test {
namespace {

struct GrammarCase {
    const char* what;
    std::string content;
    std::vector<std::string> fields;  // what the reads deliver, in order
    ErrorCode error_after;            // what the next read raises (0: not read)
};

std::string bytes(std::size_t n, char c) { return std::string(n, c); }

// The table is built on the first call and then stays, so the references that the tests hold
// remain valid. The tests are parameterised by index into it.
const std::vector<GrammarCase>& grammar_cases() {
    // Some literals are split because a hex escape takes in all hex digits that follow it: "\x1A"
    // directly followed by CD would be read as one escape. The cases with 127 bytes depend on the
    // 128-byte file buffer: the CR is its last byte and the LF the first of the next filling. The
    // two longest cases mark the limit, 32750 bytes accepted and 32751 refused.
    static const std::vector<GrammarCase> cases = {
        {"lines ended by LF alone run together",
         "C:\\ZIPS\nC:\\ZIPS\\C.TXT\n",
         {"C:\\ZIPSC:\\ZIPS\\C.TXT"},
         kErrorEndOfFile},
        {"CR alone ends a field", "C:\\ZIPS\rC:\\C.TXT\r", {"C:\\ZIPS", "C:\\C.TXT"}, kErrorEndOfFile},
        {"CR LF ends a field", "C:\\ZIPS\r\nC:\\C.TXT\r\n", {"C:\\ZIPS", "C:\\C.TXT"}, kErrorEndOfFile},
        {"two CRs give an empty second field", "A\r\rB", {"A", "", "B"}, kErrorEndOfFile},
        {"A,B", "A,B", {"A", "B"}, kErrorEndOfFile},
        {",B gives the empty field first", ",B", {"", "B"}, kErrorEndOfFile},
        {"leading blanks skipped, trailing kept", "  C:\\ARC  \r\n", {"C:\\ARC  "}, kErrorEndOfFile},
        {"a tab inside a plain field is dropped", "C:\t\\ARC\r\n", {"C:\\ARC"}, kErrorEndOfFile},
        {"a tab before a quote makes the quote ordinary", "\t\"X,Y\"\r\n", {"\"X", "Y\""}, kErrorEndOfFile},
        {"blanks inside and quotes inside a plain field stay", "A \"B\" C\r\n", {"A \"B\" C"}, 0},
        {"control codes other than the terminators stay",
         "A\x01\x1B"
         "B\r\n",
         {"A\x01\x1B"
          "B"},
         0},
        {"quoted field with a comma", "\"C:\\ARC, OLD\"\r\nB", {"C:\\ARC, OLD", "B"}, kErrorEndOfFile},
        {"quoted field over several lines", "\"A\r\nB\tC\x1A\"\r\nD", {"A\r\nB\tC\x1A", "D"}, kErrorEndOfFile},
        {"blanks, tabs and LFs before the comma after a quote", "\"A\"  \t\n ,B", {"A", "B"}, kErrorEndOfFile},
        {"a byte after the closing quote stays for the next read", "\"A\"B,C", {"A", "B", "C"}, kErrorEndOfFile},
        {"a quoted field ended by the end of the file", "\"ABC", {"ABC"}, kErrorEndOfFile},
        {"an empty quoted field", "\"\",B", {"", "B"}, kErrorEndOfFile},
        {"1Ah in a plain field ends it and stays",
         "AB\x1A"
         "CD\r\n",
         {"AB"},
         kErrorEndOfFile},
        {"1Ah at the start",
         "\x1A"
         "AB",
         {},
         kErrorEndOfFile},
        {"1Ah after blanks", "   \x1A", {}, kErrorEndOfFile},
        {"an empty file", "", {}, kErrorEndOfFile},
        {"only blanks", "    ", {}, kErrorEndOfFile},
        {"one line without a line end", "ONLY LINE", {"ONLY LINE"}, kErrorEndOfFile},
        {"a CR LF split over two buffers", bytes(127, 'a') + "\r\nB", {bytes(127, 'a'), "B"}, kErrorEndOfFile},
        {"a field across buffers and staging areas",
         bytes(300, 'x') + "\r\nB",
         {bytes(300, 'x'), "B"},
         kErrorEndOfFile},
        {"a field of the longest value", bytes(32750, 'y'), {bytes(32750, 'y')}, kErrorEndOfFile},
        {"a field one byte too long", bytes(32751, 'z') + "\r\n", {}, kErrorTooLong},
        {"a third value is never needed", "A,B,C\r\nD\r\n", {"A", "B"}, 0},
    };
    return cases;
}

class FieldGrammar : public ::testing::TestWithParam<std::size_t> {};

// A read that raises leaves the lambda at once, so its push_back never happens. For "A,B" the loop
// gathers A and B, all_read becomes true, and the third read raises the end of the file with got
// still holding two fields.
TEST_P(FieldGrammar, DeliversTheFieldsThenRaises) {
    const GrammarCase& c = grammar_cases()[GetParam()];
    SCOPED_TRACE(c.what);
    TestPc t;
    t.drive_c.write("F.TXT", c.content);
    std::vector<std::string> got;
    bool all_read = false;
    t.run([&](Runtime& rt) {
        file_open_input(rt, value_of(rt, "F.TXT"), 1);
        for (std::size_t i = 0; i < c.fields.size(); ++i) got.push_back(read_field(rt, 1));
        // Set between the expected fields and the extra read, this tells an error raised by the
        // extra read from one raised too early.
        all_read = true;
        // Should this read deliver a field after all, the surplus element makes the comparison of
        // got fail as well.
        if (c.error_after != 0) got.push_back(read_field(rt, 1));
    });
    // With 0 the rest of the file stays unread, and leaving it so must raise nothing: "A,B,C"
    // stops after B.
    if (c.error_after == 0) {
        EXPECT_EQ(t.error(), 0);
        EXPECT_EQ(got, c.fields);
    } else {
        EXPECT_EQ(t.error(), c.error_after);
        EXPECT_EQ(got, c.fields);
        EXPECT_TRUE(all_read);
    }
}

// The end of the range is exclusive, so a case added to the table is picked up without a change
// here. GoogleTest requires the names to be unique, so two descriptions must not turn into the
// same name.
INSTANTIATE_TEST_SUITE_P(Cases, FieldGrammar, ::testing::Range<std::size_t>(0, grammar_cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param_info) {
                             return case_name(grammar_cases()[param_info.param].what);
                         });

TEST(FieldGrammar, The1AhStaysSoEveryLaterReadStopsOnIt) {
    TestPc t;
    t.drive_c.write("F.TXT",
                    "AB\x1A"
                    "CD");
    std::vector<std::string> got;
    // Despite its name this holds a read position, not an error number.
    int raised = 0;
    t.run([&](Runtime& rt) {
        file_open_input(rt, value_of(rt, "F.TXT"), 1);
        got.push_back(read_field(rt, 1));
        // The read position stays on the 1Ah: the record shows it.
        raised = control_read_position(rt);
        // This read raises, so got keeps its single element.
        got.push_back(read_field(rt, 1));
    });
    EXPECT_EQ(got, std::vector<std::string>{"AB"});
    // Counted from 0, A is at 0, B at 1 and the 1Ah at 2; had the first read used up the 1Ah, the
    // position would be 3.
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(t.error(), kErrorEndOfFile);
}

TEST(FieldGrammar, AFailedLongFieldReleasesWhatItGathered) {
    TestPc t;
    t.drive_c.write("F.TXT", bytes(33000, 'q'));
    std::uint16_t live_before = 0;
    t.run([&](Runtime& rt) {
        file_open_input(rt, value_of(rt, "F.TXT"), 1);
        // The count is taken after the opening and so includes the file's record. That is why one
        // less is expected at the end; a piece of the field left behind would make the count too
        // high.
        live_before = rt.strings.live_values;
        read_field(rt, 1);
    });
    EXPECT_EQ(t.error(), kErrorTooLong);
    // program_end closed the file, so its record is gone too.
    EXPECT_EQ(t.rt().strings.live_values, live_before - 1);
}

}  // namespace
}  // namespace zum::test
