// What a run says it did, over a folder with one archive of each outcome
// (outcome_folder.h): each archive's line in the log, the summary at the end, the
// exit status; the same under setsid with both streams in one file, quiet, and as
// a check that writes nothing. (The summary in a terminal is in tmux_test.cpp.)
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "tests/program/outcome_checks.h"

namespace zum::test {
namespace {

// The rows this machine can lay out.
std::vector<OutcomeRow> rows_here() {
    std::vector<OutcomeRow> rows;
    for (const auto& row : outcome_rows()) {
        if (!row.needs_root || running_as_root_here()) rows.push_back(row);
    }
    return rows;
}

// The summary of a run over all of them: the count by outcome, then each archive
// left without the comment.
std::string whole_summary(const std::vector<OutcomeRow>& rows) {
    int stamped = 0, already = 0, refused = 0, failed = 0;
    std::string troubles;
    for (const auto& row : rows) {
        stamped += row.words == "stamped";
        already += row.words == "already carried the comment";
        refused += row.words.rfind("refused", 0) == 0;
        failed += row.words.rfind("failed", 0) == 0;
        if (leaves_without_comment(row.words)) troubles += trouble_line(row);
    }
    return "zum: " + std::to_string(rows.size()) + " archives: " + std::to_string(stamped) + " stamped, " +
           std::to_string(already) + " already carried the comment, " + std::to_string(refused) + " refused, " +
           std::to_string(failed) + " failed\n" + troubles;
}

class OutcomeAlone : public ::testing::TestWithParam<OutcomeRow> {};

TEST_P(OutcomeAlone, TellsItsLineItsSummaryAndItsStatus) { expect_outcome_alone(GetParam()); }

// The row on a read-only mount is in outcomes_as_root_test.cpp.
INSTANTIATE_TEST_SUITE_P(Table, OutcomeAlone, ::testing::ValuesIn(outcome_rows_needing_root(false)), outcome_row_name);

// The whole folder from a scheduler: no terminal, no input, both streams in one
// file. Each archive has its line in order, the archiver's own words stand in
// their place, the summary ends the log once, and an archiver run that failed
// makes the status 3.
TEST(OutcomeTable, TheWholeFolderUnderSetsidLeavesALogThatTellsEachArchive) {
    if (const std::string why = OutcomeFolder::cannot_run(); !why.empty()) GTEST_SKIP() << why;
    if (!host_program_exists("setsid")) GTEST_SKIP() << "setsid is not installed";
    const OutcomeFolder f;
    const HostCommandResult r =
        run_host_command({.argv = shell_line("setsid -w " + OutcomeFolder::zum_words() + " </dev/null >zum.log 2>&1"),
                          .folder = f.start(),
                          .environment = {{"PATH", f.path()}},
                          .inherit_environment = false});
    const std::string log = read_host_file(f.start() / "zum.log");
    SCOPED_TRACE("log:\n" + log);
    std::cout << log.substr(log.rfind("---- screen")) << "\n";  // the end of the log, for the record
    EXPECT_EQ(r.exit_code, 3);
    const std::vector<OutcomeRow> rows = rows_here();
    std::size_t at = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t found = log.find(run_line(static_cast<int>(i + 1), rows[i].archive, rows[i].words), at);
        ASSERT_NE(found, std::string::npos) << rows[i].archive;
        at = found;
    }
    EXPECT_NE(log.find("D_JUNK.ZIP: the file holds more than a ZIP archive"), std::string::npos);
    const std::string summary = whole_summary(rows);
    ASSERT_GE(log.size(), summary.size());
    EXPECT_EQ(log.substr(log.size() - summary.size()), summary);
    EXPECT_EQ(log.find("zum: 2 archiver runs of"), std::string::npos) << "standard error is the log: not repeated";
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

// -q: no screens; only the runs that left an archive without the comment, and
// the summary.
TEST(OutcomeTable, QuietGivesOnlyRefusalsFailuresAndTheSummary) {
    if (const std::string why = OutcomeFolder::cannot_run(); !why.empty()) GTEST_SKIP() << why;
    const OutcomeFolder f;
    const ZumRun r = run_zum(f, "-q");
    SCOPED_TRACE("log:\n" + r.log + "\nerrors:\n" + r.errors);
    EXPECT_EQ(r.status, 3);
    const std::vector<OutcomeRow> rows = rows_here();
    std::string expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (leaves_without_comment(rows[i].words))
            expected += run_line(static_cast<int>(i + 1), rows[i].archive, rows[i].words);
    }
    // A run line on its own line, the interpreter's message for the archiver that
    // cannot start before its own.
    std::string log = r.log;
    const std::string not_started = "Bad command or file name\n";
    ASSERT_NE(log.find(not_started), std::string::npos);
    log.erase(log.find(not_started), not_started.size());
    EXPECT_EQ(log, expected + whole_summary(rows));
    int failed = 0, refused = 0;
    for (const auto& row : rows) {
        failed += row.words.rfind("failed", 0) == 0;
        refused += row.words.rfind("refused", 0) == 0;
    }
    const std::string verdict = "zum: " + std::to_string(failed) + " archiver runs of " + std::to_string(rows.size()) +
                                " failed\nzum: " + std::to_string(refused) + " of " + std::to_string(rows.size()) +
                                " archives refused, left unchanged\n";
    ASSERT_GE(r.errors.size(), verdict.size());
    EXPECT_EQ(r.errors.substr(r.errors.size() - verdict.size()), verdict);
}

// A check over the same folder, the table's archivers off the way: each archive's
// verdict, the status of a folder where archives lack the comment, and every file
// as it was, byte for byte and time for time.
TEST(Check, TellsEachArchiveAndChangesNothing) {
    if (const std::string why = OutcomeFolder::cannot_run(); !why.empty()) GTEST_SKIP() << why;
    const OutcomeFolder f;
    const auto before = f.tree();
    const ZumRun r = run_zum(f, "--check", false);
    SCOPED_TRACE("log:\n" + r.log + "\nerrors:\n" + r.errors);
    EXPECT_EQ(r.status, 1);
    const std::vector<OutcomeRow> rows = rows_here();
    int carry = 0, stamp = 0, refuse = 0;
    std::string lacking;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NE(r.log.find(run_line(static_cast<int>(i + 1), rows[i].archive, rows[i].check_words)),
                  std::string::npos)
            << rows[i].archive;
        const std::string& w = rows[i].check_words;
        carry += w == "carries the comment";
        stamp += w == "would be stamped";
        refuse += w.rfind("would be refused", 0) == 0;
        if (w == "would be stamped") lacking += "zum: would be stamped: " + std::string(rows[i].archive) + "\n";
        if (w.rfind("would be refused", 0) == 0)
            lacking += "zum: would be refused: " + std::string(rows[i].archive) + ": " + w.substr(18) + "\n";
    }
    const std::string summary = "zum: " + std::to_string(rows.size()) + " archives checked: " + std::to_string(carry) +
                                (carry == 1 ? " carries" : " carry") + " the comment, " + std::to_string(stamp) +
                                " would be stamped, " + std::to_string(refuse) + " would be refused\n" + lacking;
    ASSERT_GE(r.log.size(), summary.size());
    EXPECT_EQ(r.log.substr(r.log.size() - summary.size()), summary);
    EXPECT_EQ(f.tree(), before);
}

// With every ZIP archive carrying the comment, a check is 0; with only a file that
// is no ZIP archive besides, 4.
TEST(Check, IsZeroOnlyWhenEveryZipArchiveCarriesTheComment) {
    if (const std::string why = OutcomeFolder::cannot_run(); !why.empty()) GTEST_SKIP() << why;
    const OutcomeFolder carried({"B_ALRDY.ZIP"});
    EXPECT_EQ(run_zum(carried, "--check -q", false).status, 0);
    const OutcomeFolder with_junk({"B_ALRDY.ZIP", "C_NOTZIP.ZIP"});
    const ZumRun r = run_zum(with_junk, "--check -q", false);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.log, run_line(2, "C_NOTZIP.ZIP", "would be refused: not a ZIP archive") +
                         "zum: 2 archives checked: 1 carries the comment, 1 would be refused\n"
                         "zum: would be refused: C_NOTZIP.ZIP: not a ZIP archive\n");
}

// A check never runs an archiver that might write: one of the user's own on PATH,
// or another command interpreter, is refused before anything runs; one in the
// archive folder itself stops the run before it is started.
TEST(Check, RefusesAnArchiverItCannotTrustToOnlyLook) {
    if (const std::string why = OutcomeFolder::cannot_run(); !why.empty()) GTEST_SKIP() << why;
    const OutcomeFolder f;
    const auto before = f.tree();
    const ZumRun planted = run_zum(f, "--check", true);
    EXPECT_EQ(planted.status, 1);
    EXPECT_EQ(planted.log, "") << "no screen: nothing ran";
    EXPECT_TRUE(std::regex_match(
        planted.errors, std::regex("zum: refused to check: a check runs no archiver but the stand-in beside zum "
                                   "\\(.*/PKZIP.EXE\\), and PATH leads to .*/tools/PKZIP.EXE first; nothing "
                                   "was done\n")))
        << planted.errors;
    EXPECT_EQ(f.tree(), before);

    const HostCommandResult other = run_host_command({.argv = shell_line(OutcomeFolder::zum_words() + " --check"),
                                                      .folder = f.start(),
                                                      .environment = {{"PATH", f.path(false)}, {"COMSPEC", "/bin/sh"}},
                                                      .inherit_environment = false});
    EXPECT_EQ(other.exit_code, 1);
    EXPECT_EQ(other.output, "");
    EXPECT_EQ(other.errors,
              "zum: refused to check: COMSPEC names /bin/sh, and a check runs no command interpreter but the built-in "
              "Z:\\COMMAND.COM; nothing was done\n");
}

TEST(Check, AnArchiverInTheArchiveFolderStopsTheRunBeforeItStarts) {
    if (const std::string why = OutcomeFolder::cannot_run(); !why.empty()) GTEST_SKIP() << why;
    const OutcomeFolder f({"A_STAMP.ZIP", "B_ALRDY.ZIP"});
    const std::filesystem::path planted = f.zips() / "PKZIP.EXE";
    std::ofstream(planted) << "#!/bin/sh\ntouch " << shell_quote((f.top() / "planted-ran").string()) << "\n";
    std::filesystem::permissions(planted, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
    if (running_as_root_here()) ::chown(planted.c_str(), kNobody, kNobody);
    const auto before = f.tree();
    const ZumRun r = run_zum(f, "--check", false);
    SCOPED_TRACE("log:\n" + r.log + "\nerrors:\n" + r.errors);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(f.top() / "planted-ran"));
    EXPECT_EQ(r.log.find("run 1:"), std::string::npos);
    EXPECT_NE(r.log.find("zum: the check stopped before the archiver ran: a check runs no archiver but the stand-in "
                         "beside zum, and found " +
                         planted.string() + " first\nzum: 0 archives checked\n"),
              std::string::npos);
    EXPECT_EQ(f.tree(), before);
}

}  // namespace
}  // namespace zum::test
