// The host program's exit status, row by row of the table in the README and the
// manual page, with the line each row puts on standard error: a script, cron or a
// CI job can tell a good run from a bad one by it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/run_recorder.h"
#include "tests/support/test_pc.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

struct StatusCase {
    const char* name;
    std::function<void(const TempFolder&)> lay_out;
    std::string arguments;
    int status;
    std::string errors;       // what standard error holds (after the archiver's own words); empty: nothing
    std::string log_end;      // the log's last line
    std::string log_holds{};  // and a line the log holds
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

void config_and_comment(const TempFolder& f) {
    f.write("ZUM.CFG", "C:\\\r\nC:\\COMMENT.TXT\r\n");
    f.write("COMMENT.TXT", "stamped\r\n");
}

// An archiver of the folder's own that ends with status 7 and stamps nothing.
void failing_archiver(const TempFolder& f) {
    f.write("PKZIP.EXE", "#!/bin/sh\necho 'archiver: no' >&2\nexit 7\n");
    fs::permissions(f / "PKZIP.EXE", fs::perms::owner_all);
}

class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, TellsTheScriptWhatTheRunCameTo) {
    const StatusCase c = GetParam();
    TempFolder folder;
    c.lay_out(folder);
    // zum copied alone into a folder of its own, so that no stand-in lies beside it,
    // with a PATH that holds none either: the archiver is the folder's, or none.
    TempFolder tools;
    fs::copy_file(ZUM_PATH, tools / "zum");
    const HostCommandResult r =
        run_host_command({.argv = shell_line(shell_quote((tools / "zum").string()) + " " + c.arguments + " > zum.log"),
                          .folder = folder.path(),
                          .environment = {{"PATH", "/usr/bin:/bin"}}});
    EXPECT_EQ(r.exit_code, c.status) << r.errors;
    if (c.errors.empty()) {
        EXPECT_EQ(r.errors, "");
    } else {
        EXPECT_NE(r.errors.find(c.errors), std::string::npos) << r.errors;
        EXPECT_EQ(r.errors.back(), '\n');
    }
    const std::string log = folder.read("zum.log");
    if (c.log_end.empty()) {
        EXPECT_EQ(log, "");
    } else {
        ASSERT_GE(log.size(), c.log_end.size()) << log;
        EXPECT_EQ(log.substr(log.size() - c.log_end.size()), c.log_end) << log;
    }
    EXPECT_NE(log.find(c.log_holds), std::string::npos) << log;
}

// An archiver of the folder's own that hands every run to the stand-in.
void stand_in_archiver(const TempFolder& f) {
    f.write("PKZIP.EXE", "#!/bin/sh\nexec " + shell_quote(ZUM_ARCHIVER_PATH) + " \"$@\"\n");
    fs::permissions(f / "PKZIP.EXE", fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExitStatus,
    ::testing::Values(
        StatusCase{"EveryArchiveStamped",
                   [](const TempFolder& f) {
                       config_and_comment(f);
                       stand_in_archiver(f);
                       make_zip_archive(f / "A.ZIP");
                       make_zip_archive(f / "B.ZIP");
                   },
                   "", 0, "", "\nzum: 2 archives: 2 stamped\n"},
        StatusCase{"EveryArchiveCarriedTheCommentAlready",
                   [](const TempFolder& f) {
                       config_and_comment(f);
                       stand_in_archiver(f);
                       make_zip_archive(f / "A.ZIP");
                       run_host_command({.argv = {ZUM_ARCHIVER_PATH, "-z", "-q", (f / "A.ZIP").string()},
                                         .input = f / "COMMENT.TXT"});
                   },
                   "", 0, "", "\nzum: 1 archive: 1 already carried the comment\n",
                   "\nrun 1: PKZIP.EXE -z -q A.ZIP < C:\\COMMENT.TXT  -- already carried the comment\n"},
        StatusCase{"NoArchiveToStamp", config_and_comment, "", 0, "", "\nzum: 0 archives\n"},
        StatusCase{
            "OnlyFilesThatAreNoZipArchiveRefused",
            [](const TempFolder& f) {
                config_and_comment(f);
                stand_in_archiver(f);
                make_zip_archive(f / "A.ZIP");
                f.write("JUNK.ZIP", "an upload that is no archive\n");
            },
            "", 4,
            "not a ZIP archive; archive left unchanged\nzum: 1 of 2 files refused as no ZIP archive, left unchanged\n",
            "\nzum: 2 archives: 1 stamped, 1 refused\nzum: refused: JUNK.ZIP: not a ZIP archive\n",
            "\nrun 2: PKZIP.EXE -z -q JUNK.ZIP < C:\\COMMENT.TXT  -- refused: not a ZIP archive\n"},
        StatusCase{"AZipArchiveRefused",
                   [](const TempFolder& f) {
                       config_and_comment(f);
                       stand_in_archiver(f);
                       make_zip_archive(f / "DOC.ZIP");
                       std::ofstream(f / "DOC.ZIP", std::ios::binary | std::ios::app) << "and a document after it";
                   },
                   "", 1, "zum: 1 of 1 archives refused, left unchanged\n",
                   "\nzum: 1 archive: 1 refused\nzum: refused: DOC.ZIP: more than a ZIP archive\n"},
        StatusCase{"AnErrorReport", [](const TempFolder&) {}, "", 1,
                   "zum: the run ended with Error 53 at pgm-ctr: 46 (file not found), opening ZUM.CFG",
                   "\nzum: 0 archives\n"},
        StatusCase{"AnErrorReportAfterArchives",
                   [](const TempFolder& f) {
                       // The comment file is missing: error 53 when the first archive's turn comes.
                       f.write("ZUM.CFG", "C:\\\r\nC:\\COMMENT.TXT\r\n");
                       make_zip_archive(f / "A.ZIP");
                   },
                   "", 1, "zum: the run ended with Error 53 at pgm-ctr: 136 (file not found), opening the comment file",
                   "\nzum: 0 archives\n"},
        StatusCase{"AnArgumentZumDoesNotTake", config_and_comment, "-n", 2, "zum: zum takes no argument \"-n\"\n", ""},
        StatusCase{"AFolderThatCannotBeEntered", config_and_comment, "-C no-such-folder", 2,
                   "zum: -C no-such-folder: No such file or directory; nothing was done\n", ""},
        StatusCase{"ACheckWithoutTheStandIn", config_and_comment, "--check", 1, "zum: refused to check: ", ""},
        StatusCase{"AnArchiverRunThatFailed",
                   [](const TempFolder& f) {
                       config_and_comment(f);
                       failing_archiver(f);
                       make_zip_archive(f / "A.ZIP");
                   },
                   "", 3, "archiver: no\nzum: 1 archiver run of 1 failed\n",
                   "\nzum: 1 archive: 1 failed\nzum: failed: A.ZIP: exit status 7\n",
                   "\nrun 1: PKZIP.EXE -z -q A.ZIP < C:\\COMMENT.TXT  -- failed: exit status 7\n"},
        StatusCase{"NoArchiverAtAll",
                   [](const TempFolder& f) {
                       config_and_comment(f);
                       make_zip_archive(f / "A.ZIP");
                       make_zip_archive(f / "B.ZIP");
                   },
                   "", 3, "zum: 2 archiver runs of 2 failed\n",
                   "\nzum: 2 archives: 2 failed\nzum: failed: A.ZIP: could not start: Bad command or file name\n"
                   "zum: failed: B.ZIP: could not start: Bad command or file name\n",
                   "\nBad command or file name\nrun 1: PKZIP.EXE -z -q A.ZIP < C:\\COMMENT.TXT  -- failed: could not "
                   "start: Bad command or file name\n"}),
    [](const ::testing::TestParamInfo<StatusCase>& param_info) { return std::string(param_info.param.name); });

// A refusal at start-up (here DOS 1, which the program does not run on) is status
// 1 as well, with the refusal's message on standard error.
TEST(ExitStatusVerdict, ARefusalAtStartUp) {
    TestPc t;
    t.settings.dos_major = 1;
    t.run_program();
    ASSERT_EQ(t.standard_output(), "Requires DOS 2/3.XX");
    const app::RunVerdict v = app::run_verdict(t.record());
    EXPECT_EQ(v.status, app::kExitError);
    EXPECT_EQ(v.message, "zum: refused to start: Requires DOS 2/3.XX\n");
    EXPECT_EQ(v.count_line, "zum: 0 archives");
}

// The statuses set apart: an error report wins over archiver runs that failed
// before it, and a normal end with all of them done is 0.
TEST(ExitStatusVerdict, AnErrorReportWinsOverFailedRuns) {
    TestPc t;
    t.run([&](Runtime& rt) { raise_error(rt, kErrorFileNotFound); });
    EXPECT_EQ(t.return_code(), 0) << "the DOS program's own return code stays 0";
    const app::RunVerdict v = app::run_verdict(t.record());
    EXPECT_EQ(v.status, app::kExitError);
    EXPECT_EQ(v.message, "zum: the run ended with Error 53 (file not found)\n");
}

// The status from the record alone: an error report wins over everything, a
// failed run over refusals, a refusal of a ZIP archive over refusals of files that
// are no ZIP archive, which alone are 4; a check is 0 only when every archive
// carries the comment.
TEST(ExitStatusVerdict, EachOutcomeWeighsAsTheTableSays) {
    struct Case {
        const char* what;
        int stamped, already, done, refused, not_zip, failed;
        bool checking;
        bool error_report;
        int status;
    };
    const Case cases[] = {
        {"all stamped", 3, 0, 0, 0, 0, 0, false, false, app::kExitDone},
        {"stamped and already", 1, 2, 0, 0, 0, 0, false, false, app::kExitDone},
        {"an archiver that says nothing, status 0", 0, 0, 2, 0, 0, 0, false, false, app::kExitDone},
        {"only junk refused", 1, 1, 0, 2, 2, 0, false, false, app::kExitOnlyNotZip},
        {"a ZIP archive refused", 1, 0, 0, 2, 1, 0, false, false, app::kExitError},
        {"a run failed", 1, 0, 0, 1, 0, 1, false, false, app::kExitArchiverFailed},
        {"an error report after failures", 1, 0, 0, 1, 0, 1, false, true, app::kExitError},
        {"a check: all carry it", 0, 3, 0, 0, 0, 0, true, false, app::kExitDone},
        {"a check: one would be stamped", 1, 2, 0, 0, 0, 0, true, false, app::kExitError},
        {"a check: only junk would be refused", 0, 2, 0, 1, 1, 0, true, false, app::kExitOnlyNotZip},
        {"a check: one could not be checked", 0, 2, 1, 0, 0, 0, true, false, app::kExitArchiverFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app::RunRecord r;
        r.stamped = c.stamped;
        r.already = c.already;
        r.done = c.done;
        r.refused = c.refused;
        r.not_zip = c.not_zip;
        r.failed = c.failed;
        r.runs = c.stamped + c.already + c.done + c.refused + c.failed;
        r.checking = c.checking;
        if (c.error_report) {
            r.ending = app::RunRecord::Ending::error_report;
            r.ending_text = "Error 53 at pgm-ctr: 136";
            r.error = 53;
            r.location = 136;
        }
        EXPECT_EQ(app::run_verdict(r).status, c.status);
    }
}

// A long list of archives left without the comment is cut after ten, with where
// to find the rest: the run lines of the log, or a check after a run in a terminal.
TEST(ExitStatusVerdict, ALongListIsCutWithWhereToFindTheRest) {
    app::RunRecord r;
    r.runs = r.refused = 15;
    for (int i = 1; i <= 15; ++i)
        r.troubles.push_back({i, app::ArchiveOutcome::refused, "JUNK" + std::to_string(i) + ".ZIP", "read-only"});
    const std::string log = app::run_verdict(r, app::SummaryPlace::log).summary;
    const std::string terminal = app::run_verdict(r, app::SummaryPlace::terminal).summary;
    std::string named;
    for (int i = 1; i <= 10; ++i) named += "zum: refused: JUNK" + std::to_string(i) + ".ZIP: read-only\n";
    EXPECT_EQ(log, "zum: 15 archives: 15 refused\n" + named + "zum: and 5 more; each is named on its run line above\n");
    EXPECT_EQ(terminal, "zum: 15 archives: 15 refused\n" + named +
                            "zum: and 5 more; zum --check -q > FILE names every archive without the comment\n");
    EXPECT_EQ(app::run_verdict(r).message, "zum: 15 of 15 archives refused, left unchanged\n");
}

// A log that could not be written is status 5 when nothing else went wrong, and
// said in its own line in every case; a reader or a terminal that went away is no
// lost log. Each row: the failures the display tells, the runs, the status.
TEST(ExitStatusVerdict, ALostLogIsSaidAndIsFiveWhenEveryRunWasDone) {
    struct Row {
        std::vector<hostpc::DisplayFailure> failures;
        int failed_runs;
        int status;
        std::string log_message;
    };
    const Row rows[] = {
        {{{1, ENOSPC, false}}, 0, app::kExitLogLost, "zum: the log could not be written: No space left on device\n"},
        {{{1, EFBIG, false}, {1, ENOSPC, false}},
         0,
         app::kExitLogLost,
         "zum: the log could not be written: File too large\n"},
        {{{1, ENOSPC, false}},
         1,
         app::kExitArchiverFailed,
         "zum: the log could not be written: No space left on device\n"},
        {{{1, EPIPE, false}}, 0, app::kExitDone, ""},
        {{{1, EIO, true}}, 0, app::kExitDone, ""},
    };
    for (const Row& row : rows) {
        app::RunRecord record;
        app::RunRecorder recorder(record);
        for (const auto& failure : row.failures) recorder.display_failed(failure);
        for (int i = 0; i < 2; ++i) {
            hostpc::ChildEnd end;
            end.exit_status = i < row.failed_runs ? 1 : 0;
            recorder.child_ended(end);
        }
        const app::RunVerdict v = app::run_verdict(record);
        EXPECT_EQ(v.status, row.status) << row.log_message;
        EXPECT_EQ(v.log_message, row.log_message);
    }
}

}  // namespace
}  // namespace zum::test
