// The archiver's report channel on its own: what the interpreter hands a program
// (a pipe's write end at a number its environment names), what it takes for a
// report, that nothing a program does with the channel can hold zum, and what a
// run came to when its report and zum's own knowledge are put together.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "hostpc/core/run_events.h"
#include "hostpc/shell/command_interpreter.h"
#include "tests/support/temp_folder.h"

namespace zum::test {
namespace {

using hostpc::ChildReport;
using hostpc::Reported;

TEST(InterpreterReport, OnlyOneLineOfTheFourFormsIsAReport) {
    struct Case {
        std::string bytes;
        Reported reported;
        std::string reason;
    };
    const std::string longest_reason(hostpc::kReportLineLimit - 10, 'x');  // "refused: " and the line end
    const Case cases[] = {
        {"stamped\n", Reported::stamped, ""},
        {"already\n", Reported::already, ""},
        {"refused: not a ZIP archive\n", Reported::refused, "not a ZIP archive"},
        {"failed: no space\n", Reported::failed, "no space"},
        {"refused: " + longest_reason + "\n", Reported::refused, longest_reason},
        // Anything else is no report.
        {"", Reported::nothing, ""},
        {"stamped", Reported::nothing, ""},
        {"stamped\nstamped\n", Reported::nothing, ""},
        {"stamped\r\n", Reported::nothing, ""},
        {"Stamped\n", Reported::nothing, ""},
        {" stamped\n", Reported::nothing, ""},
        {"done\n", Reported::nothing, ""},
        {"refused:\n", Reported::nothing, ""},
        {"refused: \n", Reported::nothing, ""},
        {"refused:no space\n", Reported::nothing, ""},
        {"failed: \x1b[2J\n", Reported::nothing, ""},
        {"failed: caf\xc3\xa9\n", Reported::nothing, ""},
        {std::string("failed: a\0b\n", 12), Reported::nothing, ""},
        {"refused: " + longest_reason + "x\n", Reported::nothing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const ChildReport report = hostpc::interpreter_read_report(c.bytes);
        EXPECT_EQ(report.reported, c.reported);
        EXPECT_EQ(report.reason, c.reason);
    }
}

// A shell command run as the archiver would be, with a report channel; its
// standard output goes to the file out.txt of the folder.
struct Spawned {
    int code = 0;
    ChildReport report;
    std::string output;
};

Spawned spawn_with_report(const TempFolder& folder, const std::string& script,
                          std::vector<const char*> environment = {"PATH=/usr/bin:/bin"}) {
    const std::filesystem::path out = folder.path() / "out.txt";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int streams[3] = {-1, fd, -1};
    Spawned s;
    s.code = hostpc::interpreter_spawn("/bin/sh", {"sh", "-c", script}, folder.path(), streams, environment, nullptr,
                                       &s.report);
    ::close(fd);
    s.output = read_host_file(out);
    return s;
}

// The program finds the channel in its environment, once, in place of the host's
// entry: a pipe's write end above the standard streams, that it can write its
// line to.
TEST(InterpreterReport, TheProgramWritesItsLineToTheDescriptorItsEnvironmentNames) {
    TempFolder folder;
    const Spawned s =
        spawn_with_report(folder,
                          "env | grep -c '^ZUM_ARCHIVER_REPORT='; "
                          "n=$ZUM_ARCHIVER_REPORT; [ \"$n\" -gt 2 ] && [ -p /proc/self/fd/$n ] && echo pipe; "
                          "printf 'refused: more than a ZIP archive\\n' >&$n; exit 1",
                          {"PATH=/usr/bin:/bin", "ZUM_ARCHIVER_REPORT=1"});
    EXPECT_EQ(s.code, 1);
    EXPECT_EQ(s.output, "1\npipe\n");
    EXPECT_EQ(s.report.reported, Reported::refused);
    EXPECT_EQ(s.report.reason, "more than a ZIP archive");
    EXPECT_EQ(s.report.signal, 0);
}

// Without a channel asked for, the interpreter hands none on: not even the host's.
TEST(InterpreterReport, TheHostsEntryIsNeverHandedOn) {
    TempFolder folder;
    TempFolder programs;
    const auto program = programs.write("SAY", "#!/bin/sh\nenv | grep -c '^ZUM_ARCHIVER_REPORT='\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const int fd = ::open((folder.path() / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    hostpc::InterpreterSetting setting;
    setting.host_path = [](const std::string&, hostpc::Existence) { return std::optional<std::filesystem::path>(); };
    setting.current_folder = folder.path();
    setting.search_folders = {programs.path()};
    setting.stdin_fd = -1;
    setting.stdout_fd = fd;
    setting.stderr_fd = -1;
    setting.environment = {"PATH=/usr/bin:/bin", "ZUM_ARCHIVER_REPORT=1"};
    hostpc::interpreter_run(setting, "/C SAY");
    ChildReport report;
    setting.report = &report;
    hostpc::interpreter_run(setting, "/C SAY");
    ::close(fd);
    EXPECT_EQ(read_host_file(folder.path() / "out.txt"), "0\n1\n");
}

// A run killed by a signal is zum's own knowledge, whatever the program said first.
TEST(InterpreterReport, ASignalIsToldBesideTheReport) {
    TempFolder folder;
    const Spawned s = spawn_with_report(folder, "echo stamped >&$ZUM_ARCHIVER_REPORT; kill -KILL $$");
    EXPECT_EQ(s.code, 128 + SIGKILL);
    EXPECT_EQ(s.report.reported, Reported::stamped);
    EXPECT_EQ(s.report.signal, SIGKILL);
}

// A program that leaves a child of its own holding the write end does not keep zum
// waiting for the channel's end: what came while the program ran is read, and the
// one left behind is still running when the interpreter is done.
TEST(InterpreterReport, AProgramLeftRunningWithTheChannelDoesNotHoldZum) {
    TempFolder folder;
    const Spawned s =
        spawn_with_report(folder, "sleep 60 </dev/null >/dev/null 2>&1 & echo $!; echo already >&$ZUM_ARCHIVER_REPORT");
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.report.reported, Reported::already);
    const pid_t left = std::stoi(s.output);
    EXPECT_EQ(::kill(left, 0), 0) << "the sleep it left behind still runs";
    ::kill(left, SIGKILL);
}

// A program that writes more than the pipe holds gets its writes refused rather
// than waiting for a reader: it ends, and what came is no report.
TEST(InterpreterReport, AProgramThatWritesMoreThanThePipeHoldsIsNotHeld) {
    TempFolder folder;
    const Spawned s =
        spawn_with_report(folder, "head -c 1000000 /dev/zero >&$ZUM_ARCHIVER_REPORT 2>/dev/null; echo ended");
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.output, "ended\n");
    EXPECT_EQ(s.report.reported, Reported::nothing);
}

// What a run came to: a report counts where it agrees with what zum knows itself.
TEST(RunOutcome, AReportCountsOnlyWhereItAgreesWithWhatZumKnows) {
    struct Case {
        const char* what;
        hostpc::ChildEnd end;
        std::string words;
        std::string check_words;
    };
    const auto exited = [](int status, Reported reported = Reported::nothing, const char* reason = "") {
        hostpc::ChildEnd end;
        end.exit_status = status;
        end.reported = reported;
        end.reason = reason;
        return end;
    };
    hostpc::ChildEnd killed = exited(128 + SIGKILL, Reported::stamped);
    killed.signal = SIGKILL;
    hostpc::ChildEnd not_found;
    not_found.ending = hostpc::ChildEnding::not_run;
    not_found.message = "Bad command or file name";
    hostpc::ChildEnd not_started;
    not_started.ending = hostpc::ChildEnding::could_not_start;
    not_started.error = ENOEXEC;
    const Case cases[] = {
        {"stamped", exited(0, Reported::stamped), "stamped", "would be stamped"},
        {"already", exited(0, Reported::already), "already carried the comment", "carries the comment"},
        {"refused", exited(1, Reported::refused, "read-only"), "refused: read-only", "would be refused: read-only"},
        {"failed", exited(1, Reported::failed, "no space"), "failed: no space", "could not be checked: no space"},
        {"a success told with a failing status", exited(1, Reported::stamped), "failed: exit status 1",
         "could not be checked: exit status 1"},
        {"a refusal told with status 0", exited(0, Reported::refused, "read-only"), "refused: read-only",
         "would be refused: read-only"},
        {"nothing said, status 0", exited(0), "done", "could not be checked: the archiver did not say"},
        {"nothing said, status 7", exited(7), "failed: exit status 7", "could not be checked: exit status 7"},
        {"killed after saying stamped", killed, "failed: killed by signal 9",
         "could not be checked: killed by signal 9"},
        {"not found", not_found, "failed: could not start: Bad command or file name",
         "could not be checked: could not start: Bad command or file name"},
        {"not started", not_started, "failed: could not start: Exec format error",
         "could not be checked: could not start: Exec format error"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hostpc::child_ending_words(c.end), c.words);
        c.end.checking = true;
        EXPECT_EQ(hostpc::child_ending_words(c.end), c.check_words);
    }
}

}  // namespace
}  // namespace zum::test
