// The checks of the outcome table that more than one test program makes: zum run in
// an outcome folder (outcome_folder.h), the lines it should leave, and each outcome
// alone in a folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/program/outcome_folder.h"

namespace zum::test {

struct ZumRun {
    int status = -1;
    std::string log;     // standard output
    std::string errors;  // standard error
};

// zum in the folder's start, as the table's user, its streams apart.
inline ZumRun run_zum(const OutcomeFolder& f, const std::string& arguments, bool with_archiver = true) {
    const HostCommandResult r = run_host_command({.argv = shell_line(OutcomeFolder::zum_words() + " " + arguments),
                                                  .folder = f.start(),
                                                  .environment = {{"PATH", f.path(with_archiver)}},
                                                  .inherit_environment = false});
    return ZumRun{r.exit_code, r.output, r.errors};
}

inline std::string run_line(int number, const std::string& archive, const std::string& words) {
    return "run " + std::to_string(number) + ": PKZIP.EXE -z -q " + archive + " < C:\\COMMENT.TXT  -- " + words + "\n";
}

inline bool leaves_without_comment(const std::string& words) {
    return words.rfind("refused", 0) == 0 || words.rfind("failed", 0) == 0;
}

// The summary's line for an archive that was refused or failed.
inline std::string trouble_line(const OutcomeRow& row) {
    const std::size_t colon = row.words.find(": ");
    return "zum: " + row.words.substr(0, colon) + ": " + row.archive + ": " + row.words.substr(colon + 2) + "\n";
}

// Each outcome alone in a folder: its run line, the summary that ends the log,
// the line on standard error for a run that left its archive without the
// comment, and the exit status a nightly job reads.
inline void expect_outcome_alone(const OutcomeRow& row) {
    if (row.needs_root && !running_as_root_here()) {
        GTEST_SKIP() << "not root: mounting a file system needs root";
    }
    if (const std::string why = OutcomeFolder::cannot_run(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const OutcomeFolder f({row.archive});
    const ZumRun r = run_zum(f, "");
    SCOPED_TRACE("log:\n" + r.log + "\nerrors:\n" + r.errors);
    EXPECT_EQ(r.status, row.status);
    EXPECT_NE(r.log.find(run_line(1, row.archive, row.words)), std::string::npos);
    const bool troubled = leaves_without_comment(row.words);
    const std::string count = "zum: 1 archive: 1 " + row.words.substr(0, row.words.find(':')) + "\n";
    const std::string summary = count + (troubled ? trouble_line(row) : "");
    ASSERT_GE(r.log.size(), summary.size());
    EXPECT_EQ(r.log.substr(r.log.size() - summary.size()), summary);
    if (!troubled) {
        EXPECT_EQ(r.errors, "");
    } else {
        const std::string verdict = row.words.rfind("failed", 0) == 0 ? "zum: 1 archiver run of 1 failed\n"
                                    : row.status == 4 ? "zum: 1 of 1 files refused as no ZIP archive, left unchanged\n"
                                                      : "zum: 1 of 1 archives refused, left unchanged\n";
        ASSERT_GE(r.errors.size(), verdict.size());
        EXPECT_EQ(r.errors.substr(r.errors.size() - verdict.size()), verdict);
    }
}

// The rows of the table that need root (needs_root), or those that do not.
inline std::vector<OutcomeRow> outcome_rows_needing_root(bool root) {
    std::vector<OutcomeRow> rows;
    for (const auto& row : outcome_rows()) {
        if (row.needs_root == root) rows.push_back(row);
    }
    return rows;
}

inline std::string outcome_row_name(const ::testing::TestParamInfo<OutcomeRow>& param_info) {
    std::string name = param_info.param.archive;
    return name.substr(2, name.find('.') - 2);
}

}  // namespace zum::test
