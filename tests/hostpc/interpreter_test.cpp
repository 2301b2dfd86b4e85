// The built-in command interpreter on its own: the line split into words and
// redirections, the command search, and the program started without a shell.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sstream>

#include "hostpc/shell/command_interpreter.h"
#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using hostpc::CommandLine;
using hostpc::InterpreterSetting;

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The emulated drive C as a host folder: components matched without regard to case.
std::optional<fs::path> resolve_on(const fs::path& root, const std::string& dos_path, hostpc::Existence existence) {
    std::string rest = dos_path;
    if (rest.size() >= 2 && std::toupper(static_cast<unsigned char>(rest[0])) == 'C' && rest[1] == ':')
        rest = rest.substr(2);
    fs::path at = root;
    std::size_t from = 0;
    while (from <= rest.size()) {
        std::size_t to = rest.find('\\', from);
        if (to == std::string::npos) to = rest.size();
        const std::string part = rest.substr(from, to - from);
        from = to + 1;
        if (part.empty()) {
            if (to == rest.size()) break;
            continue;
        }
        fs::path next = at / part;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(at, ignored)) {
            if (lower(entry.path().filename().string()) == lower(part)) next = entry.path();
        }
        at = next;
        if (to == rest.size()) break;
    }
    std::error_code ignored;
    if (existence == hostpc::Existence::required ? !fs::exists(at, ignored)
                                                 : !fs::is_directory(at.parent_path(), ignored))
        return std::nullopt;
    return at;
}

struct Interpreter {
    TempFolder drive;
    TempFolder elsewhere;
    TempFolder console;
    int out_fd = -1;
    InterpreterSetting setting;

    Interpreter() {
        out_fd = ::open((console.path() / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        setting.host_path = [this](const std::string& p, hostpc::Existence e) {
            return resolve_on(drive.path(), p, e);
        };
        setting.current_folder = drive.path();
        setting.search_folders = {elsewhere.path()};
        setting.stdin_fd = -1;
        setting.stdout_fd = out_fd;
        setting.stderr_fd = out_fd;
        setting.environment = {"PATH=/usr/bin:/bin"};
    }
    ~Interpreter() { ::close(out_fd); }
    fs::path program(const TempFolder& where, const std::string& name, const std::string& body) const {
        const auto file = where.write(name, "#!/bin/sh\n" + body);
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }
    std::string console_text() const { return console.read("out"); }
};

TEST(InterpreterParse, TheLineIsSplitIntoWordsAndRedirections) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
        std::optional<std::string> input, output;
        bool append;
    };
    const Case cases[] = {
        {"PKZIP.EXE -z -q GAMES.ZIP < C:\\COMMENT.TXT",
         {"PKZIP.EXE", "-z", "-q", "GAMES.ZIP"},
         "C:\\COMMENT.TXT",
         {},
         false},
        {"  A   B\tC  ", {"A", "B", "C"}, {}, {}, false},
        {"A<IN>OUT", {"A"}, "IN", "OUT", false},
        {"A >> LOG B", {"A", "B"}, {}, "LOG", true},
        {"A > ONE > TWO", {"A"}, {}, "TWO", false},
        {"A|B;C&D $(E) `F`", {"A|B;C&D", "$(E)", "`F`"}, {}, {}, false},
        {"< IN", {}, "IN", {}, false},
        {"", {}, {}, {}, false},
    };
    for (const auto& c : cases) {
        const CommandLine parsed = hostpc::interpreter_parse(c.line);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parsed.words, c.words);
        EXPECT_EQ(parsed.input, c.input);
        EXPECT_EQ(parsed.output, c.output);
        EXPECT_EQ(parsed.append, c.append);
    }
}

TEST(InterpreterSearch, ProgramsAreFoundWithoutRegardToCaseInTheirOrderOfFolders) {
    Interpreter i;
    const auto lower_case = i.program(i.elsewhere, "pkzip.exe", "exit 0\n");
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "PKZIP.EXE"), lower_case);
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "PkZip.Exe"), lower_case);
    // The current folder comes first.
    const auto here = i.program(i.drive, "PKZIP.EXE", "exit 0\n");
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "pkzip.exe"), here);
    // Without an extension: .COM, .EXE, then the bare host name.
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "PKZIP"), here);
    const auto bare = i.program(i.elsewhere, "unzipper", "exit 0\n");
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "UNZIPPER"), bare);
    // With an extension, only that name.
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "UNZIPPER.EXE"), std::nullopt);
}

TEST(InterpreterSearch, OnlyAnExecutableFileOfTheSearchCounts) {
    Interpreter i;
    i.drive.write("DATA.EXE", "not a program");
    const auto real = i.program(i.elsewhere, "DATA.EXE", "exit 0\n");
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "DATA.EXE"), real);
    fs::create_directories(i.drive.path() / "SUB");
    i.program(i.drive, "SUB/TOOL.EXE", "exit 0\n");
    for (const char* name : {"SUB/TOOL.EXE", "../SUB/TOOL.EXE", "", "NOSUCH.EXE"}) {
        EXPECT_EQ(hostpc::interpreter_find_program(i.setting, name), std::nullopt) << name;
    }
    // A DOS path of the emulated drives.
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "C:\\SUB\\TOOL.EXE"), i.drive.path() / "SUB" / "TOOL.EXE");
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "\\sub\\tool"), i.drive.path() / "SUB" / "TOOL.EXE");
}

TEST(InterpreterSearch, AKeptFolderIndexIsReadAgainWhenTheFolderChanges) {
    Interpreter i;
    hostpc::FolderCache cache;
    i.setting.folders = &cache;
    i.program(i.elsewhere, "OLD.EXE", "exit 0\n");
    for (bool settled : {false, true}) {
        const std::string name = settled ? "later.exe" : "new.exe";
        if (settled) {
            // A folder unchanged for a while is kept between searches.
            const timespec long_ago[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, i.elsewhere.path().c_str(), long_ago, 0), 0);
        }
        EXPECT_TRUE(hostpc::interpreter_find_program(i.setting, "OLD.EXE").has_value());
        EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "LATER.EXE"), std::nullopt);
        EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "NEW.EXE"), std::nullopt);
        const auto made = i.program(i.elsewhere, name, "exit 0\n");
        EXPECT_EQ(hostpc::interpreter_find_program(i.setting, settled ? "LATER.EXE" : "NEW.EXE"), made) << settled;
        fs::remove(made);
    }
    EXPECT_FALSE(cache.empty());
}

// A search is kept while the folders it looked at keep their names, owners and
// modes (the watch says so), and the file it found is looked at each time: a
// program that comes into an earlier folder, goes, or may no longer run is seen at
// the next search.
TEST(InterpreterSearch, AKeptSearchHoldsOnlyWhileItsFoldersStayAsTheyWere) {
    Interpreter i;
    hostpc::FolderCache cache(hostpc::FolderCache::Watching::at_once);
    hostpc::ProgramSearchMemo memo;
    i.setting.folders = &cache;
    i.setting.search_memo = &memo;
    const auto there = i.program(i.elsewhere, "PKZIP.EXE", "exit 0\n");
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "PKZIP.EXE"), there);
    EXPECT_EQ(memo.found, there);
    EXPECT_EQ(memo.folders.size(), 2u);
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "PKZIP.EXE"), there);

    const auto here = i.program(i.drive, "pkzip.exe", "exit 0\n");
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "PKZIP.EXE"), here);
    fs::remove(here);
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "PKZIP.EXE"), there);
    fs::permissions(there, fs::perms::group_write, fs::perm_options::add);
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "PKZIP.EXE"), std::nullopt);
    fs::permissions(there, fs::perms::group_write, fs::perm_options::remove);
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "PKZIP.EXE"), there);
    fs::permissions(i.elsewhere.path(), fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "PKZIP.EXE"), std::nullopt);
    fs::permissions(i.elsewhere.path(), fs::perms::others_write, fs::perm_options::remove);
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "PKZIP.EXE"), there);
    // Another name is another search.
    const auto other = i.program(i.elsewhere, "OTHER.EXE", "exit 0\n");
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "OTHER.EXE"), other);
    EXPECT_EQ(memo.found, other);
}

// The folder's owner and mode come from the folder cache, which looks at them
// again when they change: a folder of the search that others may write from one
// moment on is passed over from then on, watched or not.
class FolderTrustKept : public ::testing::TestWithParam<hostpc::FolderCache::Watching> {};

TEST_P(FolderTrustKept, AFolderMadeWritableByOthersIsPassedOverAtTheNextSearch) {
    Interpreter i;
    hostpc::FolderCache cache(GetParam());
    i.setting.folders = &cache;
    const auto made = i.program(i.elsewhere, "RUN.EXE", "exit 0\n");
    const timespec long_ago[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, i.elsewhere.path().c_str(), long_ago, 0), 0);
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "RUN.EXE"), made);
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "RUN.EXE"), made);
    fs::permissions(i.elsewhere.path(), fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "RUN.EXE"), std::nullopt);
    fs::permissions(i.elsewhere.path(), fs::perms::others_write, fs::perm_options::remove);
    EXPECT_EQ(hostpc::interpreter_find_program(i.setting, "RUN.EXE"), made);
}

INSTANTIATE_TEST_SUITE_P(InterpreterSearch, FolderTrustKept,
                         ::testing::Values(hostpc::FolderCache::Watching::at_once,
                                           hostpc::FolderCache::Watching::stamps_only),
                         [](const auto& watching) {
                             return std::string(
                                 watching.param == hostpc::FolderCache::Watching::at_once ? "Watched" : "StampsOnly");
                         });

TEST(InterpreterRun, TheInputIsRedirectedAndNamesOfTheDrivesBecomeHostPaths) {
    Interpreter i;
    i.drive.write("Summer holidays.zip", "zip");
    i.drive.write("COMMENT.TXT", "the comment\n");
    // The stand-in for an alias: a DOS name that the drives resolve to a host file.
    i.setting.host_path = [&](const std::string& p, hostpc::Existence must) {
        if (p == "SUMMER~1.ZIP") return std::optional<fs::path>(i.drive.path() / "Summer holidays.zip");
        return resolve_on(i.drive.path(), p, must);
    };
    i.program(i.elsewhere, "PKZIP.EXE",
              "pwd -P > args.txt\nfor a; do echo \"[$a]\" >> args.txt; done\ncat > input.txt\n");
    const int code = hostpc::interpreter_run(i.setting, "/C PKZIP.EXE -z -q SUMMER~1.ZIP /x NOSUCH.ZIP < COMMENT.TXT");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(i.drive.read("input.txt"), "the comment\n");
    EXPECT_EQ(i.drive.read("args.txt"), fs::weakly_canonical(i.drive.path()).string() + "\n[-z]\n[-q]\n[" +
                                            (i.drive.path() / "Summer holidays.zip").string() +
                                            "]\n[/x]\n[NOSUCH.ZIP]\n");
    EXPECT_EQ(i.console_text(), "");
}

TEST(InterpreterRun, AMissingInputFileIsFileNotFoundAndNothingRuns) {
    Interpreter i;
    i.program(i.elsewhere, "PKZIP.EXE", "touch ran\n");
    hostpc::interpreter_run(i.setting, "/C PKZIP.EXE -z -q A.ZIP < MISSING.TXT");
    EXPECT_EQ(i.console_text(), "File not found\n");
    EXPECT_FALSE(fs::exists(i.drive.path() / "ran"));
}

TEST(InterpreterRun, OutputIsMadeOrAddedTo) {
    Interpreter i;
    i.program(i.elsewhere, "SAY", "echo \"$1\"\n");
    hostpc::interpreter_run(i.setting, "/C SAY one > LOG.TXT");
    hostpc::interpreter_run(i.setting, "/c SAY two >> log.txt");
    EXPECT_EQ(i.drive.read("LOG.TXT"), "one\ntwo\n");
    hostpc::interpreter_run(i.setting, "/C SAY three > LOG.TXT");
    EXPECT_EQ(i.drive.read("LOG.TXT"), "three\n");
    hostpc::interpreter_run(i.setting, "/C SAY four > NUL");
    EXPECT_EQ(i.drive.read("LOG.TXT"), "three\n");
    EXPECT_FALSE(fs::exists(i.drive.path() / "NUL"));
}

TEST(InterpreterRun, NoShellEverSeesTheLine) {
    Interpreter i;
    i.program(i.elsewhere, "SAY", "for a; do echo \"[$a]\"; done\n");
    hostpc::interpreter_run(i.setting, "/C SAY $(touch${IFS}x1) `touch x2`;touch x3 a|touch x4 &touch x5");
    EXPECT_EQ(i.console_text(), "[$(touch${IFS}x1)]\n[`touch]\n[x2`;touch]\n[x3]\n[a|touch]\n[x4]\n[&touch]\n[x5]\n");
    for (const char* made : {"x1", "x2", "x3", "x4", "x5"}) EXPECT_FALSE(fs::exists(i.drive.path() / made)) << made;
    hostpc::interpreter_run(i.setting, "/C touch;SAY hello");
    EXPECT_EQ(i.console_text().substr(i.console_text().size() - 25), "Bad command or file name\n");
}

TEST(InterpreterRun, TheEmptyTailAndATailWithoutTheSwitchRunNothing) {
    Interpreter i;
    i.program(i.elsewhere, "RUNME", "touch ran\n");
    for (const char* tail : {"", "   ", "RUNME", "/K RUNME", "/C", "/C   "}) {
        EXPECT_EQ(hostpc::interpreter_run(i.setting, tail), 0) << tail;
    }
    EXPECT_FALSE(fs::exists(i.drive.path() / "ran"));
    EXPECT_EQ(i.console_text(), "");
    hostpc::interpreter_run(i.setting, "/C RUNME");
    EXPECT_TRUE(fs::exists(i.drive.path() / "ran"));
}

// The masks of /proc/self/status ("SigBlk:", "SigIgn:", "SigCgt:") as a child sees them.
std::string child_masks(const TempFolder& folder, const hostpc::ChildSignals* signals) {
    const fs::path out = folder.path() / "status.txt";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int streams[3] = {-1, fd, -1};
    const int code = hostpc::interpreter_spawn("/bin/cat", {"cat", "/proc/self/status"}, folder.path(), streams,
                                               {"PATH=/usr/bin:/bin"}, signals);
    ::close(fd);
    EXPECT_EQ(code, 0);
    std::string masks;
    std::istringstream lines(read_host_file(out));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0 || line.rfind("SigCgt:", 0) == 0) {
            masks += line + "\n";
        }
    }
    return masks;
}

void on_signal(int) {}

// A child starts with what it needs and no more: signals this process handles are
// back at their default, ignored ones stay ignored (as across execve), the mask is
// this process's; and a program that cannot start says why.
TEST(InterpreterSpawn, TheChildGetsTheDefaultForEveryHandledSignalAndKeepsTheMaskAndTheIgnored) {
    TempFolder folder;
    struct sigaction handler {};
    struct sigaction ignore {};
    struct sigaction old_usr1 {};
    struct sigaction old_usr2 {};
    struct sigaction old_pipe {};
    handler.sa_handler = on_signal;
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR1, &handler, &old_usr1), 0);
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &old_usr2), 0);
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);  // as zum has it
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGWINCH);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);

    const hostpc::ChildSignals read_once = hostpc::interpreter_child_signals();
    const auto& to_default = read_once.to_default;
    EXPECT_NE(std::find(to_default.begin(), to_default.end(), SIGUSR1), to_default.end());
    EXPECT_NE(std::find(to_default.begin(), to_default.end(), SIGPIPE), to_default.end());
    EXPECT_EQ(std::find(to_default.begin(), to_default.end(), SIGUSR2), to_default.end());
    EXPECT_TRUE(read_once.to_ignore.empty());
    // SIGWINCH is 28 (bit 27), SIGUSR2 12 (bit 11); SIGPIPE back at its default,
    // nothing caught.
    const std::string expected = "SigBlk:\t0000000008000000\nSigIgn:\t0000000000000800\nSigCgt:\t0000000000000000\n";
    EXPECT_EQ(child_masks(folder, &read_once), expected);
    EXPECT_EQ(child_masks(folder, nullptr), expected);

    const int streams[3] = {-1, -1, -1};
    EXPECT_EQ(hostpc::interpreter_spawn(folder.path() / "none", {"none"}, folder.path(), streams, {}, &read_once),
              -ENOENT);
    EXPECT_EQ(hostpc::interpreter_spawn("/bin/true", {"true"}, folder.path() / "gone", streams, {}, &read_once),
              -ENOENT);

    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGUSR1, &old_usr1, nullptr);
    ::sigaction(SIGUSR2, &old_usr2, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
}

// With a record of how the host program was started, each child gets exactly
// that: a signal ignored at start is ignored again though the program handles it
// (SIGHUP under nohup) or put it back at its default, and one the program ignores
// for itself (SIGPIPE, SIGXFSZ) is at its default unless it was ignored at start.
TEST(InterpreterSpawn, TheChildGetsTheDispositionsTheHostProgramWasStartedWith) {
    TempFolder folder;
    struct sigaction handler {};
    struct sigaction ignore {};
    handler.sa_handler = on_signal;
    ignore.sa_handler = SIG_IGN;
    struct sigaction old[4]{};
    const int changed[4] = {SIGHUP, SIGUSR1, SIGPIPE, SIGXFSZ};
    ASSERT_EQ(::sigaction(SIGHUP, &handler, &old[0]), 0);
    ASSERT_EQ(::sigaction(SIGUSR1, &handler, &old[1]), 0);
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old[2]), 0);
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old[3]), 0);

    struct Row {
        std::vector<int> ignored_at_start;
        const char* ignored_in_child;  // the SigIgn line
    };
    // SIGHUP is 1 (bit 0), SIGPIPE 13 (bit 12), SIGXFSZ 25 (bit 24).
    const Row rows[] = {
        {{}, "SigIgn:\t0000000000000000"},
        {{SIGHUP}, "SigIgn:\t0000000000000001"},
        {{SIGPIPE}, "SigIgn:\t0000000000001000"},
        {{SIGHUP, SIGPIPE, SIGXFSZ}, "SigIgn:\t0000000001001001"},
    };
    for (const Row& row : rows) {
        const hostpc::ChildSignals signals = hostpc::interpreter_child_signals(&row.ignored_at_start);
        const std::string masks = child_masks(folder, &signals);
        EXPECT_NE(masks.find(std::string(row.ignored_in_child) + "\n"), std::string::npos) << masks;
        EXPECT_NE(masks.find("SigCgt:\t0000000000000000\n"), std::string::npos) << masks;
    }
    for (int i = 0; i < 4; ++i) ::sigaction(changed[i], &old[i], nullptr);
}

// Started with SIGCHLD ignored, a process's children are reaped by the host and
// waitpid fails: the spawn puts it at its default while the child runs, so a
// child's failure is its failure, and the child gets SIGCHLD ignored as it was.
TEST(InterpreterSpawn, SigchldIgnoredByTheCallerNeitherHidesAFailureNorReachesTheChildOtherwise) {
    TempFolder folder;
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
    const int streams[3] = {-1, -1, -1};
    const hostpc::ChildSignals none;
    EXPECT_EQ(hostpc::interpreter_spawn("/bin/false", {"false"}, folder.path(), streams, {}, &none), 1);
    EXPECT_EQ(hostpc::interpreter_spawn("/bin/sh", {"sh", "-c", "exit 7"}, folder.path(), streams, {}, &none), 7);
    // SIGCHLD is 17 (bit 16).
    EXPECT_NE(child_masks(folder, &none).find("SigIgn:\t0000000000010000\n"), std::string::npos);
    struct sigaction after {};
    ::sigaction(SIGCHLD, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "the caller's choice is kept";
    ::sigaction(SIGCHLD, &old, nullptr);
}

// Signals read once carry what every spawn needs of SIGCHLD and of the mask: with
// or without a handler of this process, and with SIGCHLD ignored when they were
// read or not, each child is waited for, starts with the caller's mask and its
// ignored signals, and the caller keeps both. Should SIGCHLD be ignored only after
// they were read, the child's end cannot be learnt: never a success.
TEST(InterpreterSpawn, SignalsReadOnceServeEverySpawnWithOrWithoutHandlers) {
    TempFolder folder;
    struct Row {
        bool handler;            // SIGUSR1 handled when the signals are read
        bool sigchld_ignored;    // SIGCHLD ignored when they are read
        const char* ignored_in;  // the child's SigIgn line
    };
    // SIGCHLD is 17 (bit 16).
    const Row rows[] = {
        {false, false, "SigIgn:\t0000000000000000"},
        {true, false, "SigIgn:\t0000000000000000"},
        {false, true, "SigIgn:\t0000000000010000"},
        {true, true, "SigIgn:\t0000000000010000"},
    };
    struct sigaction handler {};
    handler.sa_handler = on_signal;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_usr1 {};
    struct sigaction old_chld {};
    ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &old_usr1), 0);
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &old_chld), 0);
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGWINCH);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);
    const int streams[3] = {-1, -1, -1};
    for (const Row& row : rows) {
        ::sigaction(SIGUSR1, row.handler ? &handler : &old_usr1, nullptr);
        ::sigaction(SIGCHLD, row.sigchld_ignored ? &ignore : &old_chld, nullptr);
        const hostpc::ChildSignals signals = hostpc::interpreter_child_signals();
        const std::string what =
            std::string(row.handler ? "handler" : "none") + (row.sigchld_ignored ? ", SIGCHLD" : "");
        EXPECT_EQ(hostpc::interpreter_spawn("/bin/sh", {"sh", "-c", "exit 7"}, folder.path(), streams, {}, &signals), 7)
            << what;
        // SIGWINCH is 28 (bit 27).
        EXPECT_EQ(child_masks(folder, &signals),
                  "SigBlk:\t0000000008000000\n" + std::string(row.ignored_in) + "\nSigCgt:\t0000000000000000\n")
            << what;
        sigset_t now;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &now);
        for (int sig = 1; sig < NSIG; ++sig) EXPECT_EQ(sigismember(&now, sig), sig == SIGWINCH) << what << " " << sig;
        struct sigaction chld {};
        ::sigaction(SIGCHLD, nullptr, &chld);
        EXPECT_EQ(chld.sa_handler == SIG_IGN, row.sigchld_ignored) << what;
        if (!row.sigchld_ignored) {
            ::sigaction(SIGCHLD, &ignore, nullptr);
            EXPECT_EQ(hostpc::interpreter_spawn("/bin/true", {"true"}, folder.path(), streams, {}, &signals), -ECHILD)
                << what;
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGUSR1, &old_usr1, nullptr);
    ::sigaction(SIGCHLD, &old_chld, nullptr);
}

// Streams that sit at each other's numbers are handed over crosswise without one
// overwriting another; a stream above the standard three (a redirection's file)
// and one at its own number are handed over as they are; a missing one is
// /dev/null. Run in a child process of the test, whose own standard streams it
// takes apart.
TEST(InterpreterSpawn, EachStreamReachesItsNumberWhereverItWas) {
    TempFolder folder;
    folder.write("in.txt", "from the input\n");
    const fs::path in = folder.path() / "in.txt", out = folder.path() / "out.txt", err = folder.path() / "err.txt";
    const pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        // 0: the output file, 1: the input file, 2: the error file: stdin and
        // stdout swapped, stderr at its own number.
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int i = ::open(in.c_str(), O_RDONLY);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || i < 0 || e < 0 || ::dup2(o, 0) < 0 || ::dup2(i, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(90);
        const int swapped[3] = {1, 0, 2};
        const int first = hostpc::interpreter_spawn("/bin/sh", {"sh", "-c", "cat; echo to-error >&2"}, folder.path(),
                                                    swapped, {"PATH=/usr/bin:/bin"}, nullptr);
        // A redirection's file above the three for the input, none for the error.
        const int again = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
        const int above[3] = {again, 0, -1};
        const int second = hostpc::interpreter_spawn("/bin/sh", {"sh", "-c", "cat; readlink /proc/self/fd/2"},
                                                     folder.path(), above, {"PATH=/usr/bin:/bin"}, nullptr);
        ::_exit(first == 0 && second == 0 ? 0 : 91);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_host_file(out), "from the input\nfrom the input\n/dev/null\n");
    EXPECT_EQ(read_host_file(err), "to-error\n");
}

TEST(InterpreterRun, TheProgramsExitCodeIsGiven) {
    Interpreter i;
    i.program(i.elsewhere, "FAIL.EXE", "exit 7\n");
    EXPECT_EQ(hostpc::interpreter_run(i.setting, "/C FAIL.EXE"), 7);
}

}  // namespace
}  // namespace zum::test
