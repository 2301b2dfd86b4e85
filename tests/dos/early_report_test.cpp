// An error report made before any screen, with the cursor at the start of a line
// under five lines of text: ZUM.COM on DOSBox begins the report with a line end,
// so one empty row lies between the text and the report. The host program in a
// tmux pane, after the same five lines of a shell, must show the same rows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/dos/dosbox.h"
#include "tests/support/host_command.h"

namespace zum::test {
namespace {

const std::vector<std::string> kLines = {"line 1", "line 2", "line 3", "line 4", "line 5"};

// The three rows from the last of the lines on: that line, the one below it and
// the next; none when the lines are not there.
std::vector<std::string> rows_from_last_line(const std::vector<std::string>& rows) {
    for (std::size_t r = 0; r + 2 < rows.size(); ++r) {
        if (rows[r] == kLines.back()) return {rows[r], rows[r + 1], rows[r + 2]};
    }
    return {};
}

std::vector<std::string> dosbox_rows() {
    TempFolder c;  // no ZUM.CFG: error 53 before any screen
    DosBox pc(c);
    std::vector<std::string> batch;
    for (const auto& line : kLines) batch.push_back("ECHO " + line);
    batch.push_back("C:\\BIN\\ZUM.COM");
    batch.push_back("C:\\BIN\\SNAP.EXE");
    EXPECT_TRUE(pc.run(batch)) << pc.diagnostics();
    const Snapshot snap = pc.snapshot();
    EXPECT_TRUE(snap.taken) << pc.diagnostics();
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(snap.screen.row_text(row));
    return rows;
}

HostCommandResult tmux(const std::string& socket, std::vector<std::string> words) {
    std::vector<std::string> argv = {"tmux", "-f", "/dev/null", "-S", socket};
    argv.insert(argv.end(), words.begin(), words.end());
    return run_host_command({.argv = argv});
}

// zum in an 80 x 25 pane, after the lines printed by the shell: the pane's rows.
std::vector<std::string> tmux_rows() {
    TempFolder work;
    TempFolder empty;
    const std::string socket = (work / "tmux.sock").string();
    const std::string status = (work / "status").string();
    std::string line = "stty -echo; read go; printf '";
    for (const auto& text : kLines) line += text + "\\n";
    line += "'; " + shell_quote(ZUM_PATH) + "; echo $? > " + shell_quote(status + ".part") + "; mv " +
            shell_quote(status + ".part") + " " + shell_quote(status) + "; sleep 60";
    tmux(socket,
         {"new-session", "-d", "-x", "80", "-y", "25", "-c", empty.path().string(), "sh -c " + shell_quote(line)});
    tmux(socket, {"send-keys", "-t", "0", "Enter"});
    for (int i = 0; i < 200 && !std::filesystem::exists(status); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string shown, last;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = tmux(socket, {"capture-pane", "-p", "-t", "0"}).output;
        if (!shown.empty() && shown == last) break;
        last = shown;
    }
    tmux(socket, {"kill-server"});
    EXPECT_EQ(read_host_file(status), "1\n");
    std::vector<std::string> rows;
    std::istringstream in(shown);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

TEST(DosBoxTerminal, AnEarlyReportLeavesTheSameEmptyRowInATmuxPaneAsZumComOnDosBox) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    const std::vector<std::string> on_dos = rows_from_last_line(dosbox_rows());
    const std::vector<std::string> in_pane = rows_from_last_line(tmux_rows());
    const std::vector<std::string> expected = {"line 5", "", "Error 53 at pgm-ctr: 46"};
    EXPECT_EQ(on_dos, expected);
    EXPECT_EQ(in_pane, on_dos);
}

}  // namespace
}  // namespace zum::test
