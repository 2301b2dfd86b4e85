// The built zum over an archive folder that changes while it runs: a slow archiver
// on its path removes, adds and renames archives before and after the one being
// stamped, and another archiver writes and removes temporary files beside them the
// whole time. Every archive that is there from start to end is stamped exactly
// once; one removed before its turn is never handed over, one added before the
// search's place is not, and one added after it is, once.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "tests/support/test_pc.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

std::string photo(int n) { return std::string("photo ") + (n < 10 ? "0" : "") + std::to_string(n) + ".zip"; }

TEST(ChangingFolder, EachArchivePresentThroughoutIsStampedExactlyOnce) {
    TempFolder work;
    const fs::path top = work.path() / "start";
    const fs::path zips = top / "ZIPS";
    const fs::path tools = work.path() / "tools";
    const fs::path log = work.path() / "runs.log";
    fs::create_directories(zips);
    fs::create_directories(tools);
    std::ofstream(top / "ZUM.CFG", std::ios::binary) << "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n";
    std::ofstream(top / "COMMENT.TXT", std::ios::binary) << "Stamped while the folder changed.\r\n";
    // Long names: every archive has an alias, and an alias moves when an earlier
    // name of its family comes or goes.
    ASSERT_TRUE(make_zip_archive(work.path() / "template.zip"));
    for (int n = 1; n <= 30; ++n) fs::copy_file(work.path() / "template.zip", zips / photo(n));
    fs::copy_file(work.path() / "template.zip", work.path() / "spare.zip");

    // The other archiver: temporary files before and after every archive's name,
    // made and removed until the test says stop.
    const std::string churn = "cd " + shell_quote(zips.string()) +
                              " && i=0; while [ ! -e ../STOP ]; do i=$((i+1)); "
                              ": > \"photo 00 $i.tmp\"; : > \"zi$i\"; : > \".photo 15.zip.$i\"; "
                              "rm -f \"photo 00 $i.tmp\" \"zi$i\" \".photo 15.zip.$i\"; done";
    // The slow archiver: logs the archive it is given, changes the folder at its
    // third, fifth and seventh run, and hands over to the stand-in.
    const std::string spare = shell_quote((work.path() / "spare.zip").string());
    std::ofstream(tools / "PKZIP.EXE")
        << "#!/bin/sh\n"
        << "printf '%s\\n' \"$3\" >> " << shell_quote(log.string()) << "\n"
        << "runs=$(wc -l < " << shell_quote(log.string()) << ")\n"
        << "case $runs in\n"
        << "1) sh -c " << shell_quote(churn)
        << " > /dev/null 2>&1 & echo $! > ../CHURN ;;\n"
        // Behind the search's place and ahead of it.
        << "3) rm \"photo 01.zip\" \"photo 10.zip\" ;;\n"
        << "5) cp " << spare << " \"photo 00.zip\"; cp " << spare << " \"Photo 04.ZIP\"; cp " << spare
        << " \"photo 99.zip\" ;;\n"
        << "7) mv \"photo 20.zip\" \"photo 97.zip\"; mv \"photo 02.zip\" \"photo 02 old.zip\" ;;\n"
        << "esac\n"
        << "sleep 0.02\n"
        << "exec " << shell_quote(ZUM_ARCHIVER_PATH) << " \"$@\"\n";
    fs::permissions(tools / "PKZIP.EXE", fs::perms::owner_all);
    fs::copy_file(ZUM_PATH, tools / "zum");
    fs::permissions(tools / "zum", fs::perms::owner_all);

    const HostCommandResult run = run_host_command({.argv = {(tools / "zum").string()},
                                                    .folder = top,
                                                    .environment = {{"PATH", "/usr/bin:/bin"}},
                                                    .inherit_environment = false,
                                                    .time_limit = std::chrono::seconds(120)});
    std::ofstream(top / "STOP") << "";
    {
        std::ifstream churner(top / "CHURN");
        int pid = 0;
        if (churner >> pid && pid > 0) {
            for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_EQ(run.exit_code, 0) << run.errors;

    std::map<std::string, int> runs;
    {
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) ++runs[fs::path(line).filename().string()];
    }
    std::map<std::string, int> expected;
    for (int n = 1; n <= 30; ++n) expected[photo(n)] = 1;
    expected[photo(10)] = 0;  // removed before its turn
    expected[photo(20)] = 0;  // renamed before its turn: handed over under its new name
    expected["photo 97.zip"] = 1;
    expected["photo 99.zip"] = 1;  // added ahead of the search's place
    for (const auto& [name, count] : expected) EXPECT_EQ(runs[name], count) << name;
    // Added behind the search's place, renamed behind it, or temporary: never.
    for (const auto& [name, count] : runs) EXPECT_TRUE(expected.count(name)) << name << " handed over " << count;

    // The archives there from start to end carry the comment.
    for (int n : {3, 4, 5, 9, 11, 15, 19, 21, 30}) {
        EXPECT_NE(read_host_file(zips / photo(n)).find("Stamped while the folder changed."), std::string::npos)
            << photo(n);
    }
}

}  // namespace
}  // namespace zum::test
