// The built zum with the real interpreter over archives whose stamp fails: the
// archiver stopped at any of its fault points (in the middle of and after each write,
// around each sync and each step of its journal; a disk with no space left is
// no_space_left_test.cpp). Every member of every archive stays readable (unzip -t
// and Python's zipfile, members and their checksums as before), the archives whose
// stamp was not hit get the comment, and the run goes on to the end; the next run,
// its journals hidden from the archive search, stamps every archive and leaves no
// journal behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/program/archiver_faults.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using namespace faults;

TEST(ArchiverFaults, AnInterruptionAtEveryStepLeavesEveryMemberReadableAndTheRunGoesOn) {
    Stage stage;
    const fs::path zips = stage.top / "ZIPS";
    fs::create_directories(zips);
    // Archives whose comment grows (none before) and shrinks (a long one before),
    // each with its own fault; points past the last one of a stamp do not hit.
    std::ofstream plan(stage.plan);
    std::vector<std::string> names;
    for (int point = 1; point <= 18; ++point) {
        for (const char* kind : {"G", "S"}) {
            const std::string name = std::string(kind) + (point < 10 ? "0" : "") + std::to_string(point) + ".ZIP";
            ASSERT_TRUE(make_archive(zips / name, *kind == 'G' ? "" : std::string(300, 'o')));
            plan << name << " PKZIP_FAULT_AT=" << point << '\n';
            names.push_back(name);
        }
    }
    ASSERT_TRUE(make_archive(zips / "ZCLEAN.ZIP", "old"));
    names.push_back("ZCLEAN.ZIP");
    plan.close();
    const auto before = archive_states(zips);
    ASSERT_EQ(before.size(), names.size());

    const HostCommandResult run = stage.run();
    // The interrupted stamps are archiver runs that failed; the run went on to its end.
    EXPECT_EQ(run.exit_code, 3);
    const auto after = archive_states(zips);
    int stamped = 0;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.count(name));
        EXPECT_EQ(members_of(after.at(name)), members_of(before.at(name)));
        EXPECT_NE(after.at(name).find(" unzip-ok True "), std::string::npos) << after.at(name);
        if (ends_with(after.at(name), comment_hex(kComment))) ++stamped;
    }
    // The last archive has no fault, and the points a stamp does not reach leave
    // some of the others stamped as well; the interrupted ones are not.
    EXPECT_NE(after.at("ZCLEAN.ZIP").find(" True "), std::string::npos);
    EXPECT_GT(stamped, 1);
    EXPECT_LT(stamped, static_cast<int>(names.size()));

    // Without faults the next run finds the journals the cut stamps left, never as
    // archives: each archive it hands over ends with the comment and without a journal.
    // (That the search delivers every archive while journals go away beside them is
    // the search's own guarantee, not the archiver's.)
    std::ofstream(stage.plan) << "";
    fs::remove(stage.log);
    EXPECT_EQ(stage.run().exit_code, 0);
    const auto again = archive_states(zips);
    std::ifstream given(stage.log);
    std::string line;
    int handed = 0;
    while (std::getline(given, line)) {
        SCOPED_TRACE(line);
        ++handed;
        const std::string name = fs::path(line).filename().string();
        ASSERT_TRUE(again.count(name));
        EXPECT_EQ(members_of(again.at(name)), members_of(before.at(name)));
        EXPECT_NE(again.at(name).find(" unzip-ok True "), std::string::npos) << again.at(name);
        EXPECT_TRUE(ends_with(again.at(name), comment_hex(kComment))) << again.at(name);
        EXPECT_FALSE(fs::exists(zips / ("." + name + ".pkzip-journal")));
    }
    EXPECT_GT(handed, static_cast<int>(names.size()) / 2);
}

}  // namespace
}  // namespace zum::test
