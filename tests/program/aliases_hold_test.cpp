// Aliases hold still for a whole run: the built zum over a folder of archives whose
// long names are all of one family of 8.3 aliases, while files of that family come
// and go beside them.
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

// A run of 300 archives with long names, all of one family of aliases, while a
// hidden file of the same family is made and removed every 200 microseconds and an
// uploader moves in a new archive every 30 milliseconds, before the search's place
// and after it (sixty of them). Over several runs: every archive there from start to end is handed
// to the archiver exactly once and carries the comment, an uploaded one at most
// once, nothing else ever; each alias in the log names one host file and each host
// file one alias, and the log's pair for each run names the file the archiver got.
std::string summer(int n) {
    std::string number = std::to_string(n);
    return "Summer Photos " + std::string(3 - number.size(), '0') + number + ".zip";
}

TEST(AliasesHold, WhileAHiddenFileFlickersAndUploadsArriveDuringTheRun) {
    constexpr int kArchives = 300;
    // A sanitized zum takes some thirty times as long: one run is enough there.
    constexpr int kRuns = ZUM_SANITIZED ? 1 : 3;
    TempFolder work;
    const fs::path tools = work.path() / "tools";
    fs::create_directories(tools);
    ASSERT_TRUE(make_zip_archive(work.path() / "template.zip"));
    const fs::path log = work.path() / "handed.log";
    // The archiver notes the host file it is given and hands over to the stand-in.
    std::ofstream(tools / "PKZIP.EXE") << "#!/bin/sh\n"
                                       << "printf '%s\\n' \"$3\" >> " << shell_quote(log.string()) << "\n"
                                       << "exec " << shell_quote(ZUM_ARCHIVER_PATH) << " \"$@\"\n";
    fs::permissions(tools / "PKZIP.EXE", fs::perms::owner_all);
    fs::copy_file(ZUM_PATH, tools / "zum");
    fs::permissions(tools / "zum", fs::perms::owner_all);

    for (int round = 1; round <= kRuns; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        const fs::path top = work.path() / ("start" + std::to_string(round));
        const fs::path zips = top / "ZIPS";
        fs::create_directories(zips);
        std::ofstream(top / "ZUM.CFG", std::ios::binary) << "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n";
        std::ofstream(top / "COMMENT.TXT", std::ios::binary) << "Stamped while aliases were tried.\r\n";
        for (int n = 0; n < kArchives; ++n) fs::copy_file(work.path() / "template.zip", zips / summer(n));
        fs::remove(log);

        std::atomic<bool> stop{false};
        std::thread toggler([&] {
            const fs::path hidden = zips / ".Summer Photos 000.zip";
            while (!stop) {
                std::ofstream(hidden) << "";
                std::error_code ignored;
                fs::remove(hidden, ignored);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        std::set<std::string> uploaded;
        // A bounded number of uploads: half of them sort after the search's place,
        // and an uploader without end would outrun a zum slower than one archive
        // per 60 ms (a sanitized one on a busy machine), which would never end.
        constexpr int kUploads = 60;
        std::thread uploader([&] {
            for (int n = 1; !stop && n <= kUploads; ++n) {
                const std::string name =
                    std::string(n % 2 == 0 ? "Summer Aaa " : "Summer Zzz ") + std::to_string(n) + ".zip";
                fs::copy_file(work.path() / "template.zip", zips / ".upload");
                fs::rename(zips / ".upload", zips / name);
                uploaded.insert(name);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        });
        const HostCommandResult run = run_host_command({.argv = {(tools / "zum").string()},
                                                        .folder = top,
                                                        .environment = {{"PATH", "/usr/bin:/bin"}},
                                                        .inherit_environment = false,
                                                        .time_limit = std::chrono::seconds(540)});
        stop = true;
        toggler.join();
        uploader.join();
        EXPECT_EQ(run.exit_code, 0) << run.errors;

        std::vector<std::string> handed;
        {
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);) handed.push_back(fs::path(line).filename().string());
        }
        std::map<std::string, int> times;
        for (const auto& name : handed) ++times[name];
        for (int n = 0; n < kArchives; ++n) {
            EXPECT_EQ(times[summer(n)], 1) << summer(n);
            EXPECT_NE(read_host_file(zips / summer(n)).find("Stamped while aliases were tried."), std::string::npos)
                << summer(n);
        }
        for (const auto& [name, count] : times) {
            EXPECT_TRUE(name.rfind("Summer Photos ", 0) == 0 || uploaded.count(name) != 0) << name;
            EXPECT_LE(count, 1) << name;
        }

        // The log's pairs: run N names the file the archiver got in its Nth run.
        const std::regex pair(
            R"re(run ([0-9]+): PKZIP\.EXE -z -q (\S+) < C:\\COMMENT\.TXT  \[\S+ is "([^"]+)"\]  -- stamped)re");
        std::map<std::string, std::string> host_of_alias, alias_of_host;
        int pairs = 0;
        for (std::sregex_iterator it(run.output.begin(), run.output.end(), pair), end; it != end; ++it) {
            const std::size_t number = std::stoul((*it)[1]);
            const std::string alias = (*it)[2], host = (*it)[3];
            ++pairs;
            ASSERT_LE(number, handed.size());
            EXPECT_EQ(host, handed[number - 1]) << "run " << number;
            EXPECT_EQ(host_of_alias.emplace(alias, host).first->second, host) << alias << " named two files";
            EXPECT_EQ(alias_of_host.emplace(host, alias).first->second, alias) << host << " had two aliases";
        }
        EXPECT_EQ(pairs, static_cast<int>(handed.size()));
        EXPECT_NE(run.output.find("zum: " + std::to_string(handed.size()) +
                                  " archives: " + std::to_string(handed.size()) + " stamped\n"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace zum::test
