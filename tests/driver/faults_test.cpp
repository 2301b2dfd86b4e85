// Faults of the machine under a run, on the test PC with the recording interpreter:
// files and folders that go away while the archiver "runs", drives that fail, an
// interpreter or an archiver that is not there. Each ends in the run-time error the
// program defines for it, or goes on with the next archive, and never waits for a
// key: a prompt would hang the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/files_helpers.h"
#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

struct FaultCase {
    const char* what;
    // Changes the PC's settings before the run (fault injection, environment).
    std::function<void(TestPc&)> prepare;
    // Runs while the archiver of the first archive "runs".
    std::function<void(TestPc&)> during_first;
    std::uint16_t error;        // the error the run ends in, 0 for none
    std::size_t archiver_runs;  // archives handed to the interpreter before the end
                                // (0: not counted, the run ends before the first)
};

void no_change(TestPc&) {}

const std::vector<FaultCase>& fault_cases() {
    static const std::vector<FaultCase> cases = {
        {"the comment file is deleted", no_change,
         [](TestPc& t) { fs::remove(t.drive_c.path() / "ZIPS" / "COMMENT.TXT"); }, kErrorFileNotFound, 1},
        {"the comment file becomes a folder", no_change,
         [](TestPc& t) {
             fs::remove(t.drive_c.path() / "ZIPS" / "COMMENT.TXT");
             fs::create_directory(t.drive_c.path() / "ZIPS" / "COMMENT.TXT");
         },
         kErrorNoAccess, 1},
        {"the archive folder is removed", no_change, [](TestPc& t) { fs::remove_all(t.drive_c.path() / "ZIPS"); },
         kErrorPathNotFound, 1},
        {"the drive's folder is removed", no_change, [](TestPc& t) { fs::remove_all(t.drive_c.path()); },
         kErrorNotReady, 1},
        {"the drive's folder is replaced by an empty one", no_change,
         [](TestPc& t) {
             fs::rename(t.drive_c.path(), t.drive_c.path().string() + ".gone");
             fs::create_directory(t.drive_c.path());
         },
         kErrorPathNotFound, 1},
        {"the drive is not ready from its 13th call on (during the third archive)",
         [](TestPc& t) {
             t.settings.critical_errors.push_back({'C', 0x02, 12, false});
         },
         no_change, kErrorNotReady, 2},
        {"a read fault on the drive from its 13th call on (during the third archive)",
         [](TestPc& t) {
             t.settings.critical_errors.push_back({'C', 0x0B, 12, false});
         },
         no_change, kErrorMediumFault, 2},
        {"a general failure of the drive from its 13th call on (during the third archive)",
         [](TestPc& t) {
             t.settings.critical_errors.push_back({'C', 0x0C, 12, false});
         },
         no_change, kErrorDeviceFailure, 2},
        {"no COMSPEC in the environment", [](TestPc& t) { t.settings.environment = {"PATH=Z:\\"}; }, no_change,
         kErrorArgument, 0},
        {"COMSPEC names an interpreter that is not there",
         [](TestPc& t) { t.settings.environment = {"COMSPEC=C:\\COMMAND.COM"}; }, no_change, kErrorFileNotFound, 0},
        {"COMSPEC names an interpreter in a folder that is not there",
         [](TestPc& t) { t.settings.environment = {"COMSPEC=C:\\DOS\\COMMAND.COM"}; }, no_change, kErrorPathNotFound,
         0},
    };
    return cases;
}

class Faults : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Faults, EndInTheirOwnError) {
    const FaultCase& c = fault_cases()[GetParam()];
    SCOPED_TRACE(c.what);
    TestPc t;
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) t.drive_c.write(std::string("ZIPS/") + name, "zip");
    t.drive_c.write("ZIPS/COMMENT.TXT", "comment\r\n");
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nCOMMENT.TXT\r\n");
    t.settings.record_commands = true;
    std::size_t runs = 0;
    t.settings.child_hook = [&](const std::string&) {
        if (++runs == 1) c.during_first(t);
    };
    c.prepare(t);
    EXPECT_EQ(t.run_program(), 0);
    EXPECT_EQ(t.error(), c.error);
    if (c.archiver_runs > 0) {
        EXPECT_EQ(t.commands().size(), c.archiver_runs);
    }
    // The report line is on the screen: no prompt took its place.
    bool reported = c.error == 0;
    for (int row = 1; row <= 25 && !reported; ++row) reported = t.row_text(row).find("Error") != std::string::npos;
    EXPECT_TRUE(reported);
}

INSTANTIATE_TEST_SUITE_P(Cases, Faults, ::testing::Range<std::size_t>(0, fault_cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param_info) {
                             return case_name(fault_cases()[param_info.param].what);
                         });

// With the real built-in interpreter and no archiver anywhere, each archive gets
// "Bad command or file name" and the run goes on to the credits.
TEST(Faults, AMissingArchiverLetsTheRunGoOn) {
    TestPc t;
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) t.drive_c.write(std::string("ZIPS/") + name, "zip");
    t.drive_c.write("ZIPS/COMMENT.TXT", "comment\r\n");
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nCOMMENT.TXT\r\n");
    t.settings.environment = {"COMSPEC=Z:\\COMMAND.COM"};
    EXPECT_EQ(t.run_program(), 0);
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(calls_of(t, 0x4B00), 3);
}

}  // namespace
}  // namespace zum::test
