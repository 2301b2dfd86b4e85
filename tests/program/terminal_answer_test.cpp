// zum in a real terminal that the test drives itself (a pseudo-terminal, with
// the test as the terminal): the answer to zum's question of where the cursor
// stands comes late, never or is cut off by Ctrl-C, and zum is started with SIGHUP
// ignored, as nohup starts it. Whatever comes, the answer never becomes input (of
// the archiver reading the console, or of the shell after zum), the terminal gets
// its modes back, and a signal ignored at start stays ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kOldComment = "";
constexpr const char* kAnswer = "\x1b[3;1R";  // the cursor on row 3, column 1

// The terminal's bytes for a trace: control bytes as \xNN.
std::string printable(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            text += c;
        } else if (c == '\n') {
            text += "\n";
        } else {
            static const char kHex[] = "0123456789abcdef";
            text += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
        }
    }
    return text;
}

// What the terminal does.
struct Terminal {
    int answer_after_ms = 0;  // -1: it never answers
    bool ctrl_c_at_question = false;
    // Typed once the question is over and the terminal takes lines again.
    std::string typed{};
};

struct PtyOutcome {
    int status = -1;          // as waitpid gives it
    std::string shown;        // what zum wrote to the terminal
    struct termios after {};  // the terminal's modes once zum has ended
    std::string left_over;    // what the terminal still holds for the next reader (the shell)
    bool asked = false;
};

// Runs zum on a new pseudo-terminal of 80x25 as its controlling terminal, in the
// foreground, with the three streams on it, the environment given and the signals
// given ignored; plays the terminal as `terminal` says.
PtyOutcome run_in_pty(const fs::path& folder, const std::map<std::string, std::string>& environment,
                      const std::vector<int>& ignored, const Terminal& terminal) {
    PtyOutcome out;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return out;
    const std::string name = ::ptsname(master);
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(master, TIOCSWINSZ, &size);
    // The test's own hold on the terminal: its modes and input outlast zum.
    const int held = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(held, 0);

    std::vector<std::string> words = {ZUM_PATH};
    std::vector<std::string> entries;
    for (const auto& [key, value] : environment) entries.push_back(key + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int tty = ::open(name.c_str(), O_RDWR);
        if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(126);
        for (int fd = 0; fd < 3; ++fd) ::dup2(tty, fd);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        for (int sig = 1; sig < 32; ++sig) ::signal(sig, SIG_DFL);
        for (const int sig : ignored) ::signal(sig, SIG_IGN);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    const auto started = Clock::now();
    Clock::time_point asked_at{};
    bool answered = false;
    bool typed = false;
    for (;;) {
        struct pollfd p {
            master, POLLIN, 0
        };
        if (::poll(&p, 1, 10) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) out.shown.append(buffer, static_cast<std::size_t>(n));
        }
        const auto now = Clock::now();
        if (!out.asked && out.shown.find("\x1b[6n") != std::string::npos) {
            out.asked = true;
            asked_at = now;
            if (terminal.ctrl_c_at_question) {
                EXPECT_EQ(::write(master, "\x03", 1), 1);
            }
        }
        if (out.asked && !answered && terminal.answer_after_ms >= 0 &&
            now - asked_at >= milliseconds(terminal.answer_after_ms)) {
            EXPECT_EQ(::write(master, kAnswer, std::strlen(kAnswer)), static_cast<ssize_t>(std::strlen(kAnswer)));
            answered = true;
        }
        struct termios modes {};
        if (!typed && !terminal.typed.empty() && out.asked && (answered || terminal.answer_after_ms < 0) &&
            ::tcgetattr(held, &modes) == 0 && (modes.c_lflag & ICANON) != 0) {
            EXPECT_EQ(::write(master, terminal.typed.data(), terminal.typed.size()),
                      static_cast<ssize_t>(terminal.typed.size()));
            typed = true;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            out.status = status;
            break;
        }
        if (now - started > std::chrono::seconds(60)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &out.status, 0);
            ADD_FAILURE() << "zum did not end";
            break;
        }
    }
    // A terminal answers when it answers, whether zum has ended or not.
    if (out.asked && !answered && terminal.answer_after_ms >= 0) {
        std::this_thread::sleep_until(asked_at + milliseconds(terminal.answer_after_ms));
        EXPECT_EQ(::write(master, kAnswer, std::strlen(kAnswer)), static_cast<ssize_t>(std::strlen(kAnswer)));
    }
    // What zum wrote last, and what the terminal holds for whoever reads it next.
    for (struct pollfd p{master, POLLIN, 0}; ::poll(&p, 1, 50) > 0;) {
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        out.shown.append(buffer, static_cast<std::size_t>(n));
    }
    ::tcgetattr(held, &out.after);
    struct termios raw = out.after;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(held, TCSANOW, &raw);
    for (struct pollfd p{held, POLLIN, 0}; ::poll(&p, 1, 300) > 0;) {
        char buffer[256];
        const ssize_t n = ::read(held, buffer, sizeof buffer);
        if (n <= 0) break;
        out.left_over.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(held);
    ::close(master);
    return out;
}

// A start folder with ZUM.CFG, COMMENT.TXT and ZIPS/ holding A.ZIP and B.ZIP, and
// tools/ for an archiver of the test's own.
struct Folder {
    TempFolder top{"zum-pty"};
    fs::path start = top.path() / "start";
    fs::path tools = top.path() / "tools";
    explicit Folder(const std::string& comment_path) {
        fs::create_directories(start / "ZIPS");
        fs::create_directories(tools);
        std::ofstream(start / "ZUM.CFG", std::ios::binary) << "C:\\ZIPS\r\n" << comment_path << "\r\n";
        std::ofstream(start / "COMMENT.TXT", std::ios::binary) << "from the file\r\n";
        for (const char* name : {"A.ZIP", "B.ZIP"}) EXPECT_TRUE(make_zip_archive(start / "ZIPS" / name));
    }
    std::string comment(const char* name) const { return zip_archive_comment(start / "ZIPS" / name); }
};

struct AnswerRow {
    const char* what;
    Terminal terminal;
    std::string comment_path = "C:\\COMMENT.TXT";
    std::string comment_a = "from the file\r\n";
    std::string comment_b = "from the file\r\n";
    int exit_code = 0;  // -1: ended by the signal below
    int signal = 0;
};

void PrintTo(const AnswerRow& r, std::ostream* os) { *os << r.what; }

const std::vector<AnswerRow>& answer_rows() {
    // With CON as the comment the archiver reads the terminal: each archive gets
    // one line, ended by Ctrl-D.
    static const std::string typed = "line one\n\x04line two\n\x04";
    static const std::vector<AnswerRow> rows = {
        {.what = "an answer at once", .terminal = {.answer_after_ms = 0}},
        {.what = "an answer after 600 ms never reaches the shell", .terminal = {.answer_after_ms = 600}},
        {.what = "an answer at once, with the comment typed at the console",
         .terminal = {.answer_after_ms = 0, .typed = typed},
         .comment_path = "CON",
         .comment_a = "line one\n",
         .comment_b = "line two\n"},
        {.what = "an answer after 600 ms never becomes the typed comment",
         .terminal = {.answer_after_ms = 600, .typed = typed},
         .comment_path = "CON",
         .comment_a = "line one\n",
         .comment_b = "line two\n"},
        {.what = "a terminal that never answers", .terminal = {.answer_after_ms = -1}},
        {.what = "Ctrl-C during the question ends zum with the terminal given back",
         .terminal = {.answer_after_ms = -1, .ctrl_c_at_question = true},
         .comment_a = kOldComment,
         .comment_b = kOldComment,
         .exit_code = -1,
         .signal = SIGINT},
    };
    return rows;
}

std::map<std::string, std::string> terminal_environment(const std::string& path = "/usr/bin:/bin") {
    return {{"TERM", "xterm"}, {"PATH", path}, {"HOME", "/"}};
}

class TerminalAnswer : public ::testing::TestWithParam<AnswerRow> {};

TEST_P(TerminalAnswer, NeverBecomesInputAndTheTerminalIsGivenBack) {
    const AnswerRow& row = GetParam();
    Folder folder(row.comment_path);
    const PtyOutcome out = run_in_pty(folder.start, terminal_environment(), {}, row.terminal);
    SCOPED_TRACE("shown:\n" + printable(out.shown));
    EXPECT_TRUE(out.asked) << "zum asks where the cursor stands";
    if (row.signal != 0) {
        ASSERT_TRUE(WIFSIGNALED(out.status)) << out.status;
        EXPECT_EQ(WTERMSIG(out.status), row.signal);
    } else {
        ASSERT_TRUE(WIFEXITED(out.status)) << out.status;
        EXPECT_EQ(WEXITSTATUS(out.status), row.exit_code);
    }
    EXPECT_EQ(folder.comment("A.ZIP"), row.comment_a);
    EXPECT_EQ(folder.comment("B.ZIP"), row.comment_b);
    EXPECT_NE(out.after.c_lflag & ECHO, 0u) << "echo is on again";
    EXPECT_NE(out.after.c_lflag & ICANON, 0u) << "line editing is on again";
    EXPECT_EQ(out.left_over.find("\x1b["), std::string::npos) << "the answer is left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Answers, TerminalAnswer, ::testing::ValuesIn(answer_rows()),
                         [](const ::testing::TestParamInfo<AnswerRow>& row) { return case_name(row.param.what); });

// Started with SIGHUP ignored (nohup, a scheduler), zum keeps it ignored while it
// draws (a hang-up does not end it) and so does its archiver: here the archiver
// itself sends zum a hang-up for each archive, and notes the signals it finds
// ignored.
TEST(TerminalSignals, SighupIgnoredAtStartStaysIgnoredWhileDrawingAndForTheArchiver) {
    Folder folder("C:\\COMMENT.TXT");
    const fs::path seen = folder.top.path() / "SEEN";
    fs::copy_file(ZUM_SIGNALS_SEEN_PATH, folder.tools / "PKZIP.EXE");
    fs::permissions(folder.tools / "PKZIP.EXE", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                    fs::perms::others_read | fs::perms::others_exec);
    auto environment = terminal_environment(folder.tools.string() + ":/usr/bin:/bin");
    environment["SIGNALS_SEEN"] = seen.string();
    environment["SIGNAL_PARENT"] = std::to_string(SIGHUP);
    const PtyOutcome out = run_in_pty(folder.start, environment, {SIGHUP}, Terminal{});
    SCOPED_TRACE("shown:\n" + printable(out.shown));
    ASSERT_TRUE(WIFEXITED(out.status)) << "ended by signal " << (WIFSIGNALED(out.status) ? WTERMSIG(out.status) : 0);
    EXPECT_EQ(WEXITSTATUS(out.status), 0);
    EXPECT_EQ(folder.comment("A.ZIP"), "from the file\r\n");
    EXPECT_EQ(folder.comment("B.ZIP"), "from the file\r\n");
    std::istringstream lines(read_host_file(seen));
    int runs = 0;
    for (std::string word, mask; lines >> word >> mask; ++runs)
        EXPECT_NE(std::stoull(mask, nullptr, 16) & (1ull << (SIGHUP - 1)), 0u) << mask;
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace zum::test
