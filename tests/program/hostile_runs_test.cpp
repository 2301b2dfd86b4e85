// The hostile runs that any user can make: the table of cases (hostile_runs.cpp)
// but those that need root, and the run-time errors as the README's table lists
// them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/hostile_runs.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using namespace hostile;

INSTANTIATE_TEST_SUITE_P(HostileRuns, HostileRun, ::testing::ValuesIn(cases_where(false)), name_of);
INSTANTIATE_TEST_SUITE_P(StartStates, StartState, ::testing::ValuesIn(start_states_where(false)), start_state_name);
INSTANTIATE_TEST_SUITE_P(Logs, LogWrites, ::testing::ValuesIn(log_rows_where(false)), log_row_name);

// The run-time errors as the README's table lists them: each row a ZUM.CFG (and
// what lies on the drives), the error it gives, and the comment A.ZIP has after the
// run. Every error given is one the README's table lists.
struct ErrorRow {
    const char* what;
    std::string config;
    int error = 0;  // 0: the run ends normally
    std::string comment = kOldComment;
    std::function<void(Sandbox&)> setup{};
};

void PrintTo(const ErrorRow& r, std::ostream* os) { *os << r.what; }

const std::vector<ErrorRow>& error_rows() {
    static const std::vector<ErrorRow> rows = {
        {.what = "an empty first line names no drive", .config = "\r\nC:\\COMMENT.TXT\r\n", .error = 5},
        {.what = "an archive folder without a drive letter", .config = "\\ZIPS\r\nC:\\COMMENT.TXT\r\n", .error = 5},
        {.what = "a drive letter past the last drive (Q:)", .config = "Q:\\ZIPS\r\nC:\\COMMENT.TXT\r\n", .error = 5},
        {.what = "a drive that is not mounted (D:)", .config = "D:\\ZIPS\r\nC:\\COMMENT.TXT\r\n", .error = 76},
        {.what = "an archive folder that does not exist", .config = "C:\\NOPE\r\nC:\\COMMENT.TXT\r\n", .error = 76},
        {.what = "a comment folder that does not exist",
         .config = "C:\\ZIPS\r\nC:\\NOPE\\COMMENT.TXT\r\n",
         .error = 76},
        {.what = "a comment file on a drive that is not mounted",
         .config = "C:\\ZIPS\r\nD:\\COMMENT.TXT\r\n",
         .error = 76},
        {.what = "a comment file that does not exist", .config = "C:\\ZIPS\r\nC:\\NOPE.TXT\r\n", .error = 53},
        {.what = "no ZUM.CFG",
         .config = "",
         .error = 53,
         .setup = [](Sandbox& box) { fs::remove(box.start / "ZUM.CFG"); }},
        {.what = "Unix line ends", .config = "C:\\ZIPS\nC:\\COMMENT.TXT\n", .error = 62},
        {.what = "a comment path with a wildcard", .config = "C:\\ZIPS\r\nC:\\*.TXT\r\n", .error = 64},
        {.what = "the run time's null device NULL:", .config = "C:\\ZIPS\r\nNULL:\r\n", .error = 54},
        {.what = "the run time's printer LPT1:", .config = "C:\\ZIPS\r\nLPT1:\r\n", .error = 54},
        {.what = "the run time's screen SCRN:", .config = "C:\\ZIPS\r\nSCRN:\r\n", .error = 54},
        {.what = "the run time's serial port COM1:", .config = "C:\\ZIPS\r\nCOM1:\r\n", .error = 244},
        {.what = "DOS's printer LPT1", .config = "C:\\ZIPS\r\nLPT1\r\n", .error = 75},
        {.what = "DOS's printer PRN with an extension", .config = "C:\\ZIPS\r\nC:\\PRN.TXT\r\n", .error = 75},
        {.what = "DOS's serial port AUX", .config = "C:\\ZIPS\r\nAUX\r\n", .error = 75},
        {.what = "DOS's serial port COM1", .config = "C:\\ZIPS\r\nCOM1\r\n", .error = 75},
        {.what = "a comment file that is a folder",
         .config = "C:\\ZIPS\r\nC:\\ZIPS\\INNER\r\n",
         .error = 75,
         .setup = [](Sandbox& box) { fs::create_directories(box.zips / "INNER"); }},
        {.what = "a comment file that is a FIFO",
         .config = "C:\\ZIPS\r\nC:\\FIFO.TXT\r\n",
         .error = 75,
         .setup = [](Sandbox& box) { ASSERT_EQ(::mkfifo((box.start / "FIFO.TXT").c_str(), 0644), 0); }},
        // DOS's null device is an empty comment file: it removes the comments, as
        // asked. The console is read from standard input, here empty (as cron gives
        // it): a device with nothing to read.
        {.what = "DOS's null device NUL", .config = "C:\\ZIPS\r\nNUL\r\n", .comment = ""},
        {.what = "DOS's null device NUL: with its colon", .config = "C:\\ZIPS\r\nNUL:\r\n", .comment = ""},
        {.what = "DOS's console CON: with its colon and nothing to read",
         .config = "C:\\ZIPS\r\nCON:\r\n",
         .error = 75},
        {.what = "a comment file of its own", .config = "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n", .comment = kNewComment},
    };
    return rows;
}

// The numbers in the first column of the README's table of run-time errors.
std::set<int> readme_error_numbers() {
    std::istringstream readme(read_host_file(fs::path(ZUM_SOURCE_DIR) / "README.md"));
    std::set<int> numbers;
    std::string line;
    bool in_section = false;
    while (std::getline(readme, line)) {
        if (line.rfind("### ", 0) == 0) in_section = line == "### Run-time errors";
        if (!in_section || line.rfind("| ", 0) != 0) continue;
        std::istringstream cell(line.substr(2, line.find(" |", 1) - 2));
        std::string number;
        while (std::getline(cell, number, ',')) {
            if (number.find_first_not_of(" 0123456789") == std::string::npos && !number.empty())
                numbers.insert(std::stoi(number));
        }
    }
    return numbers;
}

class ErrorTable : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(ErrorTable, GivesTheErrorTheReadmeLists) {
    const ErrorRow& row = GetParam();
    Sandbox box;
    box.config(row.config);
    if (row.setup) row.setup(box);
    if (::testing::Test::HasFatalFailure()) return;
    const Outcome out = run_zum(box, Start{});
    SCOPED_TRACE("log:\n" + out.log + "\nerrors:\n" + out.errors);
    EXPECT_EQ(out.exit_code, row.error == 0 ? 0 : 1) << "an error report is exit status 1";
    EXPECT_EQ(error_of(out.log), row.error == 0 ? "" : "Error " + std::to_string(row.error));
    EXPECT_EQ(zip_archive_comment(box.zips / "A.ZIP"), row.comment);
    if (row.error != 0) {
        EXPECT_EQ(readme_error_numbers().count(row.error), 1u) << "the README's table has no row for " << row.error;
    }
}

INSTANTIATE_TEST_SUITE_P(RunTimeErrors, ErrorTable, ::testing::ValuesIn(error_rows()),
                         [](const ::testing::TestParamInfo<ErrorRow>& row) { return case_name(row.param.what); });

}  // namespace
}  // namespace zum::test
