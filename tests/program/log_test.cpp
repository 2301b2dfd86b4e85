// The log a run leaves when standard output is not a terminal, read as a user reads
// it: the screens as plain UTF-8 text and, after a failure, the error report.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <string>

#include "tests/support/test_pc.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

const std::string kZum = ZUM_PATH;
// Row 1 of the progress banner and row 8 of the credits, as the terminal shows them.
const std::string kBannerRow = "╥─┐╥─┐╓─┐╥─┐╓─┐╥─┐╥┌╥─┐╓─┐";
const std::string kCreditsRow = "╘╩══╛ ╨ ╨ ╚╛╚═╛ ╨   ╚╛╚═╩╛ ╨ ╨ ╨ ╨ ╨╚═╛ ╨ ╨ ╚╛";

HostCommandResult run_zum_in(const TempFolder& folder) {
    return run_host_command(
        {.argv = shell_line(shell_quote(kZum) + " > zum.log 2>&1; status=$?; cat zum.log; exit $status"),
         .folder = folder.path()});
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i++]);
        if (lead < 0x80) continue;
        const int extra = lead >= 0xC2 && lead < 0xE0   ? 1
                          : lead >= 0xE0 && lead < 0xF0 ? 2
                          : lead >= 0xF0 && lead < 0xF5 ? 3
                                                        : 0;
        if (extra == 0) return false;
        std::uint32_t code = lead & (0x3Fu >> extra);
        for (int k = 0; k < extra; ++k, ++i) {
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
        }
        if (extra == 2 && (code < 0x800 || (code >= 0xD800 && code < 0xE000))) return false;
        if (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) return false;
    }
    return true;
}

// A log is for reading: UTF-8 text with no terminal control sequences in it.
void expect_readable(const std::string& log) {
    EXPECT_TRUE(is_utf8(log)) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << "a control sequence in the log:\n" << log;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

struct FailureCase {
    const char* name;
    const char* config;  // nullptr: no ZUM.CFG at all
    bool with_comment;
    int error;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureLog : public ::testing::TestWithParam<FailureCase> {};

// Each failure a first run meets leaves its report in the log, once, with its
// number and place, and the archive untouched.
TEST_P(FailureLog, ReportsTheErrorAsAUserReadsIt) {
    const FailureCase c = GetParam();
    TempFolder folder;
    if (c.config != nullptr) folder.write("ZUM.CFG", c.config);
    if (c.with_comment) folder.write("COMMENT.TXT", "stamped\r\n");
    ASSERT_TRUE(make_zip_archive(folder.path() / "DATA.ZIP"));

    const HostCommandResult r = run_zum_in(folder);
    EXPECT_EQ(r.exit_code, 1);
    expect_readable(r.output);
    // The report once on the screen, at the start of a line; below the screen a line
    // in words about it (standard error goes to the same file, and is not repeated),
    // and the log ends with the count.
    const std::string report = "Error " + std::to_string(c.error) + " at pgm-ctr: [0-9]+";
    EXPECT_TRUE(std::regex_search(r.output, std::regex("(^|\n)" + report + "\n")))
        << "expected error " << c.error << " in:\n"
        << r.output;
    EXPECT_EQ(count_of(r.output, "\nError "), 1) << r.output;
    EXPECT_TRUE(std::regex_search(r.output,
                                  std::regex("\nzum: the run ended with " + report + " \\([^\n]+\nzum: 0 archives\n$")))
        << r.output;
    // Every failure here comes before the archiver's first run.
    EXPECT_EQ(r.output.find("FILE NUMBER"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(kCreditsRow), std::string::npos) << r.output;
    EXPECT_EQ(zip_archive_comment(folder.path() / "DATA.ZIP"), "");
}

INSTANTIATE_TEST_SUITE_P(
    FirstRuns, FailureLog,
    ::testing::Values(FailureCase{"NoConfiguration", nullptr, true, kErrorFileNotFound},
                      FailureCase{"UnixLineEnds", "C:\\\nC:\\COMMENT.TXT\n", true, kErrorEndOfFile},
                      FailureCase{"OneValueOnly", "C:\\\r\n", true, kErrorEndOfFile},
                      FailureCase{"EmptyFirstLine", "\r\nC:\\COMMENT.TXT\r\n", true, kErrorArgument},
                      FailureCase{"NoArchiveFolder", "C:\\NOWHERE\r\nC:\\COMMENT.TXT\r\n", true, kErrorPathNotFound},
                      FailureCase{"NoCommentFile", "C:\\\r\nC:\\COMMENT.TXT\r\n", false, kErrorFileNotFound}),
    [](const ::testing::TestParamInfo<FailureCase>& param_info) { return std::string(param_info.param.name); });

// The place in the report is the same from run to run, so a user can quote it.
TEST(FailureLog, PlaceIsTheSameEveryRun) {
    TempFolder folder;
    const std::regex report("Error 53 at pgm-ctr: ([0-9]+)");
    std::smatch first, second;
    const std::string log1 = run_zum_in(folder).output;
    const std::string log2 = run_zum_in(folder).output;
    ASSERT_TRUE(std::regex_search(log1, first, report)) << log1;
    ASSERT_TRUE(std::regex_search(log2, second, report)) << log2;
    EXPECT_EQ(first[1].str(), second[1].str());
}

// A folder without archives: the credits at once, no progress screen, no report.
TEST(RunLog, NoArchiveShowsTheCredits) {
    TempFolder folder;
    folder.write("ZUM.CFG", "C:\\,C:\\COMMENT.TXT\r\n");
    const HostCommandResult r = run_zum_in(folder);
    EXPECT_EQ(r.exit_code, 0) << "none to do is no failure";
    expect_readable(r.output);
    EXPECT_NE(r.output.find(kCreditsRow), std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1), "zum: 0 archives\n");
    EXPECT_EQ(r.output.find(kBannerRow), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
}

// Two archives: the log shows each one's progress screen in order, then the
// credits, and both archives carry the comment.
TEST(RunLog, EachArchiveHasItsProgressScreen) {
    TempFolder folder;
    folder.write("ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    folder.write("COMMENT.TXT", "Stamped by zum\r\n");
    std::filesystem::create_directory(folder.path() / "ZIPS");
    ASSERT_TRUE(make_zip_archive(folder.path() / "ZIPS" / "ALPHA.ZIP"));
    ASSERT_TRUE(make_zip_archive(folder.path() / "ZIPS" / "BETA.ZIP"));

    const HostCommandResult r = run_zum_in(folder);
    EXPECT_EQ(r.exit_code, 0);
    expect_readable(r.output);
    const std::string& log = r.output;
    EXPECT_EQ(count_of(log, kBannerRow), 2) << log;
    std::smatch one, two;
    ASSERT_TRUE(std::regex_search(log, one, std::regex("ALPHA\\.ZIP[^]*?FILE NUMBER +1\\b"))) << log;
    ASSERT_TRUE(std::regex_search(log, two, std::regex("BETA\\.ZIP[^]*?FILE NUMBER +2\\b"))) << log;
    const auto credits = log.find(kCreditsRow);
    ASSERT_NE(credits, std::string::npos) << log;
    EXPECT_LT(one.position(0), two.position(0));
    EXPECT_LT(static_cast<std::size_t>(two.position(0)), credits);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(zip_archive_comment(folder.path() / "ZIPS" / "ALPHA.ZIP"), "Stamped by zum\r\n");
    EXPECT_EQ(zip_archive_comment(folder.path() / "ZIPS" / "BETA.ZIP"), "Stamped by zum\r\n");
}

// The log of a run over an ordinary archive, one with a long host name and one the
// archiver refuses, with both streams in one file: every screen under its own
// numbered line, the archiver's message in its place, a line per archiver run that
// names the host file and how the run ended, and the count last.
TEST(RunLog, TellsWhatHappenedToEachArchive) {
    TempFolder folder;
    folder.write("ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    folder.write("COMMENT.TXT", "Stamped by zum\r\n");
    folder.write("ZIPS/REFUSED.ZIP", "no archive at all");
    ASSERT_TRUE(make_zip_archive(folder.path() / "ZIPS" / "PLAIN.ZIP"));
    ASSERT_TRUE(make_zip_archive(folder.path() / "ZIPS" / "Summer Photos 2024.zip"));

    const HostCommandResult r = run_zum_in(folder);
    EXPECT_EQ(r.exit_code, 4) << "only a file that is no ZIP archive was refused";
    expect_readable(r.output);
    const std::string& log = r.output;
    std::cout << log;  // the log a user reads, for the record
    const std::string lines[] = {
        "---- screen 1 ----\n",
        "PLAIN.ZIP\nFILE NUMBER    1\n",
        "run 1: PKZIP.EXE -z -q PLAIN.ZIP < C:\\COMMENT.TXT  -- stamped\n",
        "---- screen 2 ----\n",
        "REFUSED.ZIP\nFILE NUMBER    2\n",
        "REFUSED.ZIP: not a ZIP archive; archive left unchanged\n",
        "run 2: PKZIP.EXE -z -q REFUSED.ZIP < C:\\COMMENT.TXT  -- refused: not a ZIP archive\n",
        "---- screen 3 ----\n",
        "SUMMER~1.ZIP\nFILE NUMBER    3\n",
        "run 3: PKZIP.EXE -z -q SUMMER~1.ZIP < C:\\COMMENT.TXT  [SUMMER~1.ZIP is \"Summer Photos 2024.zip\"]  -- "
        "stamped\n",
        "---- screen 4 ----\n",
        kCreditsRow + "\n",
        "zum: 3 archives: 2 stamped, 1 refused\nzum: refused: REFUSED.ZIP: not a ZIP archive\n",
    };
    std::size_t at = 0;
    for (const auto& line : lines) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\nin:\n" << log;
        at = found + line.size();
    }
    EXPECT_EQ(at, log.size()) << "the summary ends the log";
    EXPECT_EQ(zip_archive_comment(folder.path() / "ZIPS" / "PLAIN.ZIP"), "Stamped by zum\r\n");
    EXPECT_EQ(zip_archive_comment(folder.path() / "ZIPS" / "Summer Photos 2024.zip"), "Stamped by zum\r\n");
    EXPECT_EQ(read_host_file(folder.path() / "ZIPS" / "REFUSED.ZIP"), "no archive at all");
}

}  // namespace
}  // namespace zum::test
