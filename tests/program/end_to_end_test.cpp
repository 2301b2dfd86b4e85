// zum end to end: the built program run in a folder of real archives made by
// Info-ZIP zip and by Python, with the built-in interpreter and the archiver
// stand-in; the comments read back by independent readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/support/host_command.h"
#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

// Runs a program in a folder.
HostCommandResult run_in(const fs::path& folder, const std::vector<std::string>& argv) {
    return run_host_command({.argv = argv, .folder = folder});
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
    ASSERT_EQ(fs::path(ZUM_ARCHIVER_PATH).parent_path(), fs::path(ZUM_PATH).parent_path());
    TempFolder top;
    const fs::path zips = top.path() / "ZIPS";
    fs::create_directories(zips);
    top.write("ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    top.write("COMMENT.TXT", kComment);

    TempFolder work;
    ASSERT_EQ(run_in(top.path(), {"python3", std::string(ZUM_FIXTURES) + "/make_archives.py", zips.string()}).exit_code,
              0);
    work.write("member1.txt", "Info-ZIP member\n");
    work.write("member2.txt", std::string(5000, 'z'));
    ASSERT_EQ(
        run_in(work.path(), {"zip", "-q", (zips / "INFOZIP.ZIP").string(), "member1.txt", "member2.txt"}).exit_code, 0);
    work.write("oldnote", "An old Info-ZIP comment\n");
    ASSERT_EQ(run_host_command({.argv = {"zip", "-q", "-z", (zips / "INFONOTE.ZIP").string(), "member1.txt"},
                                .folder = work.path(),
                                .input = work.path() / "oldnote"})
                  .exit_code,
              0);
    ASSERT_EQ(run_in(work.path(), {"zip", "-q", "-fz", (zips / "INFO64.ZIP").string(), "member2.txt"}).exit_code, 0);
    top.write("ZIPS/READONLY.ZIP", "");
    fs::copy_file(zips / "PYTHON.ZIP", zips / "READONLY.ZIP", fs::copy_options::overwrite_existing);
    fs::permissions(zips / "READONLY.ZIP", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    top.write("ZIPS/NOTAZIP.ZIP", "This is a letter, not an archive.\r\n");

    const std::vector<std::string> bad = {"READONLY.ZIP", "NOTAZIP.ZIP"};
    std::map<std::string, std::string> before;
    for (const auto& name : names_in(zips)) before[name] = read_host_file(zips / name);
    const auto top_names = names_in(top.path());

    const HostCommandResult zum = run_in(top.path(), {ZUM_PATH});
    const std::string& screen = zum.output;
    // The two refused files left the run going to its end; a ZIP archive refused
    // (the read-only one) is status 1.
    EXPECT_EQ(zum.exit_code, 1) << screen;
    EXPECT_NE(screen.find("zum: 10 archives: 8 stamped, 2 refused\n"
                          "zum: refused: NOTAZIP.ZIP: not a ZIP archive\n"
                          "zum: refused: READONLY.ZIP: read-only\n"),
              std::string::npos)
        << screen;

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
            EXPECT_EQ(read_host_file(archive), bytes);
            continue;
        }
        const HostCommandResult reader = run_in(work.path(), {ZUM_COMMENT_READER_PATH, archive.string()});
        ASSERT_EQ(reader.exit_code, 0);
        EXPECT_EQ(reader.output, kComment);
        const HostCommandResult python =
            run_in(work.path(), {"python3", "-c",
                                 "import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).comment)",
                                 archive.string()});
        ASSERT_EQ(python.exit_code, 0);
        EXPECT_EQ(python.output, kComment);
        const HostCommandResult unzip = run_in(work.path(), {"unzip", "-tq", archive.string()});
        EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
    }
    // The credits were shown, and no error: the start directory was current again.
    EXPECT_NE(screen.find("╔══╗ ╔══╗"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Error"), std::string::npos) << screen;
}

}  // namespace
}  // namespace zum::test
