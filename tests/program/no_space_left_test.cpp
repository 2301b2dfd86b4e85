// The built zum with the real interpreter over archives on a disk with no space
// left (a small file system mounted, so root only): every stamp is refused, the
// archives stay as they were, and the run goes on to the end.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/program/archiver_faults.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using namespace faults;

TEST(ArchiverFaults, NoSpaceLeftRefusesTheStampsAndTheRunGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: mounting the small file system needs root";
    Stage stage;
    const fs::path zips = stage.top / "ZIPS";
    fs::create_directories(zips);
    if (::mount("zum-hardening", zips.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{zips};
    // A comment of two pages and more: the growing stamp needs pages the disk has not.
    const std::string comment(9000, 'c');
    std::ofstream(stage.top / "COMMENT.TXT", std::ios::binary) << comment;
    ASSERT_TRUE(make_archive(zips / "A_GROWS.ZIP", ""));
    ASSERT_TRUE(make_archive(zips / "B_SHRINKS.ZIP", std::string(12000, 'o')));
    {
        std::ofstream filler(zips / "FILLER", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {}
    }
    const auto before = archive_states(zips);
    const HostCommandResult run = stage.run();
    EXPECT_EQ(run.exit_code, 3) << "both archiver runs failed";
    EXPECT_NE(run.errors.find("No space left on device"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("zum: 2 archiver runs of 2 failed"), std::string::npos) << run.errors;
    // Neither leaves room for the stamp's journal: both are refused and stay as they were.
    const auto after = archive_states(zips);
    EXPECT_EQ(after.at("A_GROWS.ZIP"), before.at("A_GROWS.ZIP"));
    EXPECT_EQ(after.at("B_SHRINKS.ZIP"), before.at("B_SHRINKS.ZIP"));
}

}  // namespace
}  // namespace zum::test
