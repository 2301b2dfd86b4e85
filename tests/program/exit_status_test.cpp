// The host program's exit status, row by row of the table in the README and the
// manual page, with the line each row puts on standard error: a script, cron or a
// CI job can tell a good run from a bad one by it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/run_recorder.h"
#include "test_pc.h"
#include "zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

struct StatusCase {
    const char* name;
    std::function<void(const TempFolder&)> lay_out;
    std::string arguments;
    int status;
    std::string errors;       // how standard error starts; empty: nothing there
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
        EXPECT_EQ(r.errors.rfind(c.errors, 0), 0u) << r.errors;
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

INSTANTIATE_TEST_SUITE_P(
    Table, ExitStatus,
    ::testing::Values(
        StatusCase{"EveryArchiveStamped",
                   [](const TempFolder& f) {
                       config_and_comment(f);
                       f.write("PKZIP.EXE", "#!/bin/sh\nexec " + shell_quote(ZUM_ARCHIVER_PATH) + " \"$@\"\n");
                       fs::permissions(f / "PKZIP.EXE", fs::perms::owner_all);
                       make_zip_archive(f / "A.ZIP");
                       make_zip_archive(f / "B.ZIP");
                   },
                   "", 0, "", "\nzum: 2 archives, 2 stamped, 0 failed\n"},
        StatusCase{"NoArchiveToStamp", config_and_comment, "", 0, "", "\nzum: 0 archives, 0 stamped, 0 failed\n"},
        StatusCase{"AnErrorReport", [](const TempFolder&) {}, "", 1,
                   "zum: the run ended with Error 53 at pgm-ctr: ", "\nzum: 0 archives, 0 stamped, 0 failed\n"},
        StatusCase{"AnErrorReportAfterArchives",
                   [](const TempFolder& f) {
                       // The comment file is missing: error 53 when the first archive's turn comes.
                       f.write("ZUM.CFG", "C:\\\r\nC:\\COMMENT.TXT\r\n");
                       make_zip_archive(f / "A.ZIP");
                   },
                   "", 1, "zum: the run ended with Error 53 at pgm-ctr: ", "\nzum: 0 archives, 0 stamped, 0 failed\n"},
        StatusCase{"AnArgumentOtherThanHelpOrVersion", config_and_comment, "-n", 2, "zum: zum takes no arguments", ""},
        StatusCase{"AnArchiverRunThatFailed",
                   [](const TempFolder& f) {
                       config_and_comment(f);
                       failing_archiver(f);
                       make_zip_archive(f / "A.ZIP");
                   },
                   "", 3, "archiver: no\nzum: 1 archiver run of 1 failed\n", "\nzum: 1 archive, 0 stamped, 1 failed\n",
                   "\nrun 1: PKZIP.EXE -z -q A.ZIP < C:\\COMMENT.TXT  -- failed: exit status 7\n"},
        StatusCase{"NoArchiverAtAll",
                   [](const TempFolder& f) {
                       config_and_comment(f);
                       make_zip_archive(f / "A.ZIP");
                       make_zip_archive(f / "B.ZIP");
                   },
                   "", 3, "zum: 2 archiver runs of 2 failed\n", "\nzum: 2 archives, 0 stamped, 2 failed\n",
                   "\nBad command or file name\nrun 1: PKZIP.EXE -z -q A.ZIP < C:\\COMMENT.TXT  -- failed: Bad command "
                   "or file "
                   "name\n"}),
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
    EXPECT_EQ(v.count_line, "zum: 0 archives, 0 stamped, 0 failed");
}

// The statuses set apart: an error report wins over archiver runs that failed
// before it, and a normal end with all of them done is 0.
TEST(ExitStatusVerdict, AnErrorReportWinsOverFailedRuns) {
    TestPc t;
    t.run([&](Runtime& rt) { raise_error(rt, kErrorFileNotFound); });
    EXPECT_EQ(t.return_code(), 0) << "the DOS program's own return code stays 0";
    const app::RunVerdict v = app::run_verdict(t.record());
    EXPECT_EQ(v.status, app::kExitError);
    EXPECT_EQ(v.message, "zum: the run ended with Error 53\n");
}

// A log that could not be written is status 4 when nothing else went wrong, and
// said in its own line in every case; a reader or a terminal that went away is no
// lost log. Each row: the failures the display tells, the runs, the status.
TEST(ExitStatusVerdict, ALostLogIsSaidAndIsFourWhenEveryRunWasDone) {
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
