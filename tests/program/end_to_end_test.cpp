// zum end to end: the built program run in a folder of real archives made by
// Info-ZIP zip and by Python, with the built-in interpreter and the archiver
// stand-in; the comments read back by independent readers.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "test_pc.h"

extern char** environ;

namespace zum::test {
namespace {

namespace fs = std::filesystem;

// Runs a program in a folder, its standard output into a file; gives the exit code.
int run(const std::vector<std::string>& args, const fs::path& folder, const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (output.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Box-drawing characters, a zero byte, CR LF: every byte counts.
const std::string kComment =
    std::string("\xC9\xCD\xCD\xBB Found on the TROV board\r\n\xC8\xCD\xCD\xBC 24 hours\0 a day\r\n", 44);

TEST(EndToEnd, EveryArchiveOfTheFolderGetsTheCommentAndTheRestStaysAsItWas) {
    if (std::string(ZUM_ARCHIVER_PATH).empty() || std::string(ZUM_COMMENT_READER_PATH).empty()) {
        GTEST_SKIP() << "the archiver stand-in and the comment reader are not built yet";
    }
    ASSERT_EQ(fs::path(ZUM_ARCHIVER_PATH).parent_path(), fs::path(ZUM_PATH).parent_path());
    TempFolder top;
    const fs::path zips = top.path() / "ZIPS";
    fs::create_directories(zips);
    top.write("ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    top.write("COMMENT.TXT", kComment);

    TempFolder work;
    const fs::path log = work.path() / "log";
    ASSERT_EQ(run({"python3", std::string(ZUM_FIXTURES) + "/make_archives.py", zips.string()}, top.path(), log), 0);
    work.write("member1.txt", "Info-ZIP member\n");
    work.write("member2.txt", std::string(5000, 'z'));
    ASSERT_EQ(run({"zip", "-q", (zips / "INFOZIP.ZIP").string(), "member1.txt", "member2.txt"}, work.path(), log), 0);
    work.write("oldnote", "An old Info-ZIP comment\n");
    ASSERT_EQ(run({"sh", "-c", "zip -q -z '" + (zips / "INFONOTE.ZIP").string() + "' member1.txt < oldnote"},
                  work.path(), log),
              0);
    ASSERT_EQ(run({"zip", "-q", "-fz", (zips / "INFO64.ZIP").string(), "member2.txt"}, work.path(), log), 0);
    top.write("ZIPS/READONLY.ZIP", "");
    fs::copy_file(zips / "PYTHON.ZIP", zips / "READONLY.ZIP", fs::copy_options::overwrite_existing);
    fs::permissions(zips / "READONLY.ZIP", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    top.write("ZIPS/NOTAZIP.ZIP", "This is a letter, not an archive.\r\n");

    const std::vector<std::string> bad = {"READONLY.ZIP", "NOTAZIP.ZIP"};
    std::map<std::string, std::string> before;
    for (const auto& name : names_in(zips)) before[name] = file_bytes(zips / name);
    const auto top_names = names_in(top.path());

    const int code = run({ZUM_PATH}, top.path(), log);
    const std::string screen = file_bytes(log);
    EXPECT_EQ(code, 0) << screen;

    EXPECT_EQ(names_in(zips).size(), before.size());
    EXPECT_EQ(names_in(zips), [&] {
        std::set<std::string> s;
        for (auto& [n, b] : before) s.insert(n);
        return s;
    }());
    EXPECT_EQ(names_in(top.path()), top_names);
    for (const auto& [name, bytes] : before) {
        SCOPED_TRACE(name);
        const fs::path archive = zips / name;
        if (std::find(bad.begin(), bad.end(), name) != bad.end()) {
            EXPECT_EQ(file_bytes(archive), bytes);
            continue;
        }
        ASSERT_EQ(run({ZUM_COMMENT_READER_PATH, archive.string()}, work.path(), work.path() / "comment"), 0);
        EXPECT_EQ(file_bytes(work.path() / "comment"), kComment);
        ASSERT_EQ(
            run({"python3", "-c", "import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).comment)",
                 archive.string()},
                work.path(), work.path() / "pycomment"),
            0);
        EXPECT_EQ(file_bytes(work.path() / "pycomment"), kComment);
        EXPECT_EQ(run({"unzip", "-tq", archive.string()}, work.path(), work.path() / "unzip"), 0)
            << file_bytes(work.path() / "unzip");
    }
    // The credits were shown, and no error: the start directory was current again.
    EXPECT_NE(screen.find("╔══╗ ╔══╗"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Error"), std::string::npos) << screen;
}

}  // namespace
}  // namespace zum::test
