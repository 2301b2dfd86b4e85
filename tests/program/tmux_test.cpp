// The screens in a real terminal: show_screens draws them in a tmux pane of 80 x
// 25 through the run time and the terminal display; the pane, read back with its
// colours, must show what the text buffer holds. And zum itself run in tmux panes
// as a user runs it: after lines of the shell's, in windows of several sizes, on
// terminals that cannot draw, and in a window resized during the run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/program/outcome_folder.h"
#include "tests/support/host_command.h"
#include "tests/support/screen_support.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

const std::string kZumPath = ZUM_PATH;

struct Pane {
    std::string capture;  // capture-pane -e: the glyphs with their colours
    std::string dump;     // the text buffer and cursor, as show_screens wrote them
    std::string raw;      // every byte show_screens sent to the terminal
};

// A tmux command on the tests' own server, which knows no user configuration.
HostCommandResult tmux(const std::string& socket, std::vector<std::string> words) {
    std::vector<std::string> argv = {"tmux", "-f", "/dev/null", "-S", socket};
    argv.insert(argv.end(), words.begin(), words.end());
    return run_host_command({.argv = argv});
}

Pane show_in_tmux(const std::string& what) {
    TempFolder folder;
    const std::string socket = (folder / "tmux.sock").string();
    const std::string dump = (folder / "dump").string();
    const std::string raw = (folder / "raw").string();
    // The program waits for a key, so that the pane's output is piped to a file
    // from its first byte.
    const std::string command =
        "stty -echo; read go; " + shell_quote(SHOW_SCREENS) + " " + what + " " + shell_quote(dump) + "; sleep 60";
    tmux(socket, {"new-session", "-d", "-x", "80", "-y", "25", command});
    tmux(socket, {"pipe-pane", "-o", "-t", "0", "cat > " + shell_quote(raw)});
    tmux(socket, {"send-keys", "-t", "0", "Enter"});
    Pane pane;
    for (int i = 0; i < 200 && !std::filesystem::exists(dump); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The terminal has what the program wrote once the pane stops changing.
    std::string last;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pane.capture = tmux(socket, {"capture-pane", "-p", "-e", "-N", "-t", "0"}).output;
        if (!pane.capture.empty() && pane.capture == last) break;
        last = pane.capture;
    }
    tmux(socket, {"kill-server"});
    pane.dump = read_host_file(dump);
    pane.raw = read_host_file(raw);
    return pane;
}

// Compares every cell of the pane with the dump; gives the first difference. Blanks
// that an erase left at a row's end are not in a capture: they are checked as
// blanks, and the colour tmux draws them in is its own to keep.
std::string pane_mismatch(const Pane& pane) {
    if (pane.dump.size() != 25 * 80 * 2 + 2) return "no dump";
    VirtualTerminal term;
    term.read_lines();
    term.feed(pane.capture);
    if (term.stray_controls != 0) return "stray controls in the pane";
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            const auto ch = static_cast<std::uint8_t>(pane.dump[static_cast<std::size_t>((r * 80 + c) * 2)]);
            const auto a = static_cast<std::uint8_t>(pane.dump[static_cast<std::size_t>((r * 80 + c) * 2 + 1)]);
            const TermCell& cell = term.at(r, c);
            const std::string where = "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1);
            if (cell.glyph != kCp437[ch]) return where + ": glyph";
            if (!cell.written) continue;
            if (!blank_glyph(cell.glyph) && cell.fg != terminal_colour(a & 0x0F))
                return where + ": foreground " + std::to_string(cell.fg);
            if (cell.bg != terminal_colour((a >> 4) & 7)) return where + ": background " + std::to_string(cell.bg);
        }
    }
    return "";
}

TEST(RealTerminal, TheProgressScreenShowsInTmuxAsTheBufferHoldsIt) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    const Pane pane = show_in_tmux("progress");
    EXPECT_EQ(pane_mismatch(pane), "");
    // The name's 1Bh byte is the left arrow, and the rest of the name follows it.
    EXPECT_NE(pane.capture.find("AB←CD.ZIP"), std::string::npos);
    EXPECT_NE(pane.capture.find("FILE NUMBER    1"), std::string::npos);
    // What went to the terminal holds the glyph and no escape but the display's
    // own sequences.
    ASSERT_NE(pane.raw.find("AB←CD.ZIP"), std::string::npos);
    VirtualTerminal term;
    term.feed(pane.raw);
    EXPECT_EQ(term.unknown_sequences, 0);
    EXPECT_EQ(term.stray_controls, 0);
}

TEST(RealTerminal, TheCreditsShowInTmuxAsTheBufferHoldsThem) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    const Pane pane = show_in_tmux("credits");
    EXPECT_EQ(pane_mismatch(pane), "");
    ASSERT_EQ(pane.dump.size(), 25u * 80 * 2 + 2);
    EXPECT_EQ(pane.dump[25 * 80 * 2], 17) << "the cursor is left on row 18";
}

// zum run in a tmux pane of its own, the way a user starts it from a shell.
struct PaneJob {
    int columns = 80;
    int rows = 25;
    std::filesystem::path folder{};  // where zum starts
    std::string before{};            // shell commands run first in the same shell
    std::string prefix{};            // words before zum, such as "env TERM=dumb"
    // After this long, the window's new size or keys typed, when set.
    std::chrono::milliseconds act_after{0};
    std::optional<std::pair<int, int>> resize_to{};
    std::string keys{};
};

struct PaneRun {
    std::vector<std::string> window;  // the rows the window shows at the end
    std::string history;              // the scrollback and the window, as text
    std::string raw;                  // every byte sent to the terminal
    int status = -1;                  // zum's exit status
    bool cursor_shown = false;        // the terminal's cursor shows at the end
};

constexpr const char* kShellLines = "printf 'line 1\\nline 2\\nline 3\\nline 4\\nline 5\\n'";

PaneRun run_in_pane(const PaneJob& job) {
    TempFolder work;
    const std::string socket = (work / "tmux.sock").string();
    const std::string status = (work / "status").string();
    const std::string raw = (work / "raw").string();
    // The shell waits for a key, so that the pane's output is piped to a file from
    // its first byte; the key is not echoed, so the cursor stays at the top.
    // The shell outlives a Ctrl-C that ends zum, and its children take the signal.
    std::string line = "trap true INT; stty -echo; read go; ";
    if (!job.before.empty()) line += job.before + "; ";
    line += job.prefix + " " + shell_quote(kZumPath) + "; echo $? > " + shell_quote(status + ".part") + "; mv " +
            shell_quote(status + ".part") + " " + shell_quote(status) + "; sleep 60";
    tmux(socket, {"new-session", "-d", "-x", std::to_string(job.columns), "-y", std::to_string(job.rows), "-c",
                  job.folder.string(), "sh -c " + shell_quote(line)});
    tmux(socket, {"set-option", "-g", "history-limit", "5000"});
    tmux(socket, {"pipe-pane", "-o", "-t", "0", "cat > " + shell_quote(raw)});
    tmux(socket, {"send-keys", "-t", "0", "Enter"});
    if (job.resize_to || !job.keys.empty()) std::this_thread::sleep_for(job.act_after);
    if (job.resize_to) {
        tmux(socket, {"resize-window", "-t", "0", "-x", std::to_string(job.resize_to->first), "-y",
                      std::to_string(job.resize_to->second)});
    }
    if (!job.keys.empty()) tmux(socket, {"send-keys", "-t", "0", job.keys});
    for (int i = 0; i < 400 && !std::filesystem::exists(status); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PaneRun run;
    std::string last;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run.history = tmux(socket, {"capture-pane", "-p", "-J", "-S", "-", "-t", "0"}).output;
        if (!run.history.empty() && run.history == last) break;
        last = run.history;
    }
    run.cursor_shown = tmux(socket, {"display-message", "-p", "-t", "0", "#{cursor_flag}"}).output == "1\n";
    std::istringstream shown(tmux(socket, {"capture-pane", "-p", "-t", "0"}).output);
    for (std::string row; std::getline(shown, row);) run.window.push_back(row);
    tmux(socket, {"kill-server"});
    run.raw = read_host_file(raw);
    const std::string code = read_host_file(status);
    if (!code.empty()) run.status = std::stoi(code);
    return run;
}

// The cursor query zum asks the terminal is the one sequence a drawing terminal
// gets that the small terminal of the tests does not read.
std::string without_query(std::string raw, int* queries) {
    *queries = 0;
    for (std::size_t at = raw.find("\x1b[6n"); at != std::string::npos; at = raw.find("\x1b[6n", at)) {
        raw.erase(at, 4);
        ++*queries;
    }
    return raw;
}

// What zum wrote, fed to a small terminal of the size given once the cursor query
// is taken out: zum asked once, and the terminal took every sequence and control.
VirtualTerminal fed_terminal(const std::string& raw, int rows = 25, int columns = 80) {
    int queries = 0;
    VirtualTerminal term(rows, columns);
    term.feed(without_query(raw, &queries));
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(term.unknown_sequences, 0);
    EXPECT_EQ(term.stray_controls, 0);
    return term;
}

// A folder that a run stamps: ZUM.CFG naming the folder itself, the comment, and
// the archives.
struct ArchiveFolder {
    TempFolder folder;
    explicit ArchiveFolder(int archives) {
        folder.write("ZUM.CFG", "C:\\\r\nC:\\COMMENT.TXT\r\n");
        folder.write("COMMENT.TXT", "stamped in a terminal\r\n");
        for (int i = 1; i <= archives; ++i) make_zip_archive(folder / ("A" + std::to_string(i) + ".ZIP"));
    }
    int stamped(int archives) const {
        int n = 0;
        for (int i = 1; i <= archives; ++i)
            n += zip_archive_comment(folder / ("A" + std::to_string(i) + ".ZIP")) == "stamped in a terminal\r\n";
        return n;
    }
};

struct SizeCase {
    const char* name;
    int columns, rows;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class PaneSizes : public ::testing::TestWithParam<SizeCase> {};

// Five lines of the shell's, then zum without ZUM.CFG: the five lines stay, the
// report's line end leaves the sixth empty (as ZUM.COM leaves it on a PC), the
// report is on the seventh, the shell goes on below it, and the status says so.
TEST_P(PaneSizes, AnEarlyReportGoesUnderTheShellsLines) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    const SizeCase c = GetParam();
    TempFolder empty;
    const PaneRun run =
        run_in_pane({.columns = c.columns, .rows = c.rows, .folder = empty.path(), .before = kShellLines});
    EXPECT_EQ(run.status, 1);
    ASSERT_GE(run.window.size(), 8u);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(run.window[r], "line " + std::to_string(r + 1));
    EXPECT_EQ(run.window[5], "");
    EXPECT_EQ(run.window[6], "Error 53 at pgm-ctr: 46");
    // Below it the line in words and the count, once: standard error is that
    // terminal, and does not repeat them.
    const std::string below =
        "\nError 53 at pgm-ctr: 46\nzum: the run ended with Error 53 at pgm-ctr: 46 (file not "
        "found), opening ZUM.CFG in the folder it started in: ZUM.CFG (host: ";
    const std::size_t at = run.history.find(below);
    ASSERT_NE(at, std::string::npos) << run.history;
    EXPECT_EQ(run.history.find("zum: the run ended", at + below.size()), std::string::npos) << run.history;
    const std::size_t count = run.history.find("\nzum: 0 archives\n", at);
    ASSERT_NE(count, std::string::npos) << run.history;
    EXPECT_EQ(run.history.find_first_not_of('\n', count + 17), std::string::npos) << run.history;
    fed_terminal(run.raw, c.rows, c.columns);
}

// A window full of the shell's lines, the cursor on its last row: the report's
// line end scrolls the window, the empty row and the report come below the last
// line, and the prompt's fresh line scrolls once more; nothing of the lines is lost.
TEST_P(PaneSizes, AnEarlyReportAtTheWindowsFootScrollsItsEmptyRowIn) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    const SizeCase c = GetParam();
    TempFolder empty;
    const int lines = c.rows + 15;
    const PaneRun run = run_in_pane(
        {.columns = c.columns,
         .rows = c.rows,
         .folder = empty.path(),
         .before = "i=1; while [ $i -le " + std::to_string(lines) + " ]; do echo line $i; i=$((i+1)); done"});
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.window.size(), static_cast<std::size_t>(c.rows));
    // The last line, the empty row, the report and the summary below it, the count
    // last, then the prompt's fresh line.
    const std::string after_lines = "line " + std::to_string(lines) + "\n\nError 53 at pgm-ctr: 46\nzum: the run ended";
    EXPECT_NE(run.history.find(after_lines), std::string::npos) << run.history;
    const std::size_t last = run.window.size() - 1;
    EXPECT_EQ(run.window[last], "");
    EXPECT_EQ(run.window[last - 1], "zum: 0 archives");
    EXPECT_EQ(run.history.find("line 1\nline 2\n"), 0u) << run.history;
}

// A whole run after the shell's lines: they go up into the scrollback, in order,
// the credits show in the window, the prompt comes below them, and every archive
// is stamped.
TEST_P(PaneSizes, AFullRunKeepsTheShellsLinesInTheScrollback) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    const SizeCase c = GetParam();
    ArchiveFolder f(3);
    const PaneRun run =
        run_in_pane({.columns = c.columns, .rows = c.rows, .folder = f.folder.path(), .before = kShellLines});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(f.stamped(3), 3);
    EXPECT_EQ(run.history.rfind("line 1\nline 2\nline 3\nline 4\nline 5\n", 0), 0u) << run.history;
    ASSERT_GE(run.window.size(), 24u);
    // The credits at the window's top; nothing of the shell's lines in the window.
    EXPECT_NE(run.window[7].find("╘╩══╛ ╨ ╨ ╚╛╚═╛ ╨   ╚╛╚═╩╛ ╨ ╨ ╨ ╨ ╨╚═╛ ╨ ╨ ╚╛"), std::string::npos) << run.window[7];
    for (const auto& row : run.window) EXPECT_EQ(row.find("line "), std::string::npos) << row;
    EXPECT_EQ(run.history.find("Error"), std::string::npos) << run.history;
    EXPECT_TRUE(fed_terminal(run.raw, c.rows, c.columns).cursor_visible);
}

INSTANTIATE_TEST_SUITE_P(Windows, PaneSizes,
                         ::testing::Values(SizeCase{"Of80x25", 80, 25}, SizeCase{"Of80x24", 80, 24},
                                           SizeCase{"Of200x60", 200, 60}),
                         [](const ::testing::TestParamInfo<SizeCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

struct PlainCase {
    const char* name;
    int columns, rows;
    const char* prefix;
    bool note;  // the log starts with a line about the window's size
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainTerminals : public ::testing::TestWithParam<PlainCase> {};

// A terminal that cannot draw, or a window too small for the screens: zum runs
// every archive and leaves the log, without one control sequence.
TEST_P(PlainTerminals, GetTheLogAndEveryArchiveIsStamped) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    const PlainCase c = GetParam();
    ArchiveFolder f(2);
    const PaneRun run =
        run_in_pane({.columns = c.columns, .rows = c.rows, .folder = f.folder.path(), .prefix = c.prefix});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(f.stamped(2), 2);
    EXPECT_EQ(run.raw.find('\x1b'), std::string::npos) << run.raw;
    EXPECT_EQ(
        run.history.find("zum: the window is smaller than 80x24; the screens follow as text\n") != std::string::npos,
        c.note)
        << run.history;
    const char* in_order[] = {"---- screen 1 ----\n",
                              "A1.ZIP\nFILE NUMBER    1\n",
                              "run 1: PKZIP.EXE -z -q A1.ZIP < C:\\COMMENT.TXT  -- stamped\n",
                              "---- screen 2 ----\n",
                              "---- screen 3 ----\n",
                              "zum: 2 archives: 2 stamped\n"};
    std::size_t at = 0;
    for (const char* part : in_order) {
        at = run.history.find(part, at);
        ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << part << "\nin:\n" << run.history;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, PlainTerminals,
                         ::testing::Values(PlainCase{"Dumb", 80, 25, "env TERM=dumb", false},
                                           PlainCase{"NoTerm", 80, 25, "env -u TERM", false},
                                           PlainCase{"Of40x10", 40, 10, "", true}),
                         [](const ::testing::TestParamInfo<PlainCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

struct SummaryCase {
    const char* name;
    int columns, rows;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class SummaryPanes : public ::testing::TestWithParam<SummaryCase> {};

// The folder with one archive of each outcome, after lines of the shell's: the
// credits stay as the program left them, and below them zum says what each
// archive came to, once (standard error is the same terminal), in the terminal's
// own colours; the status says an archiver run failed.
TEST_P(SummaryPanes, TheSummaryStandsBelowTheLastScreen) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    if (const std::string why = OutcomeFolder::cannot_run(); !why.empty()) GTEST_SKIP() << why;
    const SummaryCase c = GetParam();
    const OutcomeFolder f;
    const PaneRun run = run_in_pane({.columns = c.columns,
                                     .rows = c.rows,
                                     .folder = f.start(),
                                     .before = "PATH=" + f.path() + "; export PATH; " + kShellLines,
                                     .prefix = OutcomeFolder::user_words()});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.history.rfind("line 1\nline 2\nline 3\nline 4\nline 5\n", 0), 0u) << run.history;
    std::string summary;
    int rows = 0, stamped = 0, already = 0, refused = 0, failed = 0;
    for (const auto& row : outcome_rows()) {
        if (row.needs_root && !running_as_root_here()) continue;
        ++rows;
        stamped += row.words == "stamped";
        already += row.words == "already carried the comment";
        refused += row.words.rfind("refused: ", 0) == 0;
        failed += row.words.rfind("failed: ", 0) == 0;
        const std::size_t colon = row.words.find(": ");
        if (colon != std::string::npos)
            summary +=
                "zum: " + row.words.substr(0, colon) + ": " + row.archive + ": " + row.words.substr(colon + 2) + "\n";
    }
    summary = "zum: " + std::to_string(rows) + " archives: " + std::to_string(stamped) + " stamped, " +
              std::to_string(already) + " already carried the comment, " + std::to_string(refused) + " refused, " +
              std::to_string(failed) + " failed\n" + summary;
    // The window shows the credits' last rows and the summary under them, each
    // line on a row of its own.
    std::string window;
    for (const auto& row : run.window) window += row + "\n";
    std::cout << window;  // the window a user sees, for the record
    const std::size_t at = window.find("╘╩══╛ ╨ ╨ ╚╛╚═╛ ╨   ╚╛╚═╩╛ ╨ ╨ ╨ ╨ ╨╚═╛ ╨ ╨ ╚╛\n");
    ASSERT_NE(at, std::string::npos) << window;
    const std::size_t below = window.find(" ╚╚═╛╘╩╛╚═╛╝   ╘═╝╘═╝╘═╝     ╚═╝╘╩╛  ╨  ╨\n" + summary, at);
    EXPECT_NE(below, std::string::npos) << window;
    EXPECT_EQ(run.history.find("zum: 2 archiver runs"), std::string::npos) << "said once";
    for (const auto& row : run.window) EXPECT_EQ(row.find("line "), std::string::npos) << row;
    const VirtualTerminal term = fed_terminal(run.raw, c.rows, c.columns);
    EXPECT_TRUE(term.cursor_visible);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SummaryPanes,
                         ::testing::Values(SummaryCase{"Of80x24", 80, 24}, SummaryCase{"Of120x40", 120, 40}),
                         [](const ::testing::TestParamInfo<SummaryCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// A window made too small while the archives are stamped: the drawing turns into
// the log, under a line that says so, and every archive is still stamped. (An
// archiver that takes its time keeps the run going while the window changes.)
TEST(RealTerminal, AResizeDuringTheRunTurnsTheScreensIntoTheLog) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    ArchiveFolder f(5);
    f.folder.write("PKZIP.EXE", "#!/bin/sh\nsleep 0.4\nexec " + shell_quote(ZUM_ARCHIVER_PATH) + " \"$@\"\n");
    std::filesystem::permissions(f.folder / "PKZIP.EXE", std::filesystem::perms::owner_all);
    const PaneRun run = run_in_pane({.folder = f.folder.path(),
                                     .before = kShellLines,
                                     .act_after = std::chrono::milliseconds(1000),
                                     .resize_to = std::pair{40, 10}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(f.stamped(5), 5);
    const std::string note = "zum: the window is smaller than 80x24; the screens follow as text from now on";
    const std::size_t noted = run.history.find(note);
    ASSERT_NE(noted, std::string::npos) << run.history;
    EXPECT_NE(run.history.find("zum: 5 archives: 5 stamped\n", noted), std::string::npos) << run.history;
    // Drawn before the note, plain text after it.
    const std::size_t raw_note = run.raw.find(note);
    ASSERT_NE(raw_note, std::string::npos);
    EXPECT_EQ(run.raw.find('\x1b', raw_note), std::string::npos);
    fed_terminal(run.raw.substr(0, raw_note));
}

// Ctrl-C in the middle of a run ends zum as the signal does, and leaves the
// terminal as it was: its cursor shown, its own colours, the prompt on a fresh line.
TEST(RealTerminal, CtrlCLeavesTheTerminalUsable) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    ArchiveFolder f(3);
    f.folder.write("PKZIP.EXE", "#!/bin/sh\nsleep 0.5\nexec " + shell_quote(ZUM_ARCHIVER_PATH) + " \"$@\"\n");
    std::filesystem::permissions(f.folder / "PKZIP.EXE", std::filesystem::perms::owner_all);
    const PaneRun run = run_in_pane(
        {.folder = f.folder.path(), .before = kShellLines, .act_after = std::chrono::milliseconds(700), .keys = "C-c"});
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_LT(f.stamped(3), 3);
    EXPECT_TRUE(run.cursor_shown);
    int queries = 0;
    const std::string raw = without_query(run.raw, &queries);
    // The last zum wrote: its own colours and the cursor back, then a line end
    // (which the terminal's output turns into a carriage return and a line feed).
    const std::size_t back = raw.rfind("\x1b[0m\x1b[?25h\r");
    ASSERT_NE(back, std::string::npos) << raw;
    EXPECT_EQ(raw.find('\x1b', back + 4 + 6), std::string::npos);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
}

}  // namespace
}  // namespace zum::test
