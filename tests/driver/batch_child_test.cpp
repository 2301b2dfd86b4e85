// The child command on the batch run's road: one archiver command per archive,
// whatever the archiver does, up to the archive counter's limit.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "hostpc/kernel/dos_files.h"
#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

void write_config(TestPc& t) {
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    t.drive_c.write("COMMENT.TXT", "A comment.\r\n");
    fs::create_directories(t.drive_c.path() / "ZIPS");
}

TEST(BatchChild, AnArchiverThatCannotBeFoundIsReportedByTheInterpreterAndTheRunGoesOn) {
    TestPc t;
    write_config(t);
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) t.drive_c.write(std::string("ZIPS/") + name, "");
    TempFolder console;
    const int fd = ::open((console.path() / "out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    t.settings.stdout_fd = fd;
    t.run_program();
    ::close(fd);
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.return_code(), 0);
    std::string expected;
    for (int i = 0; i < 3; ++i) expected += "Bad command or file name\n";
    EXPECT_EQ(console.read("out"), expected);
}

TEST(BatchChild, TheCounterPassing32767EndsTheRunWithError6AfterThe32767thArchive) {
    TestPc t;
    t.settings.record_commands = true;
    write_config(t);
    for (int i = 0; i < 32768; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.ZIP", i);
        std::ofstream(t.drive_c.path() / "ZIPS" / name);
    }
    t.run_program();
    EXPECT_EQ(t.error(), kErrorOverflow);
    EXPECT_EQ(t.return_code(), 0);
    ASSERT_EQ(t.commands().size(), 32767u);
    EXPECT_EQ(t.commands().front().substr(1), "/C PKZIP.EXE -z -q 00000.ZIP < C:\\COMMENT.TXT\r");
    EXPECT_EQ(t.commands().back().substr(1), "/C PKZIP.EXE -z -q 32766.ZIP < C:\\COMMENT.TXT\r");
    // No return to the start directory: the only change of directory is the one
    // to the archives.
    const auto& calls = t.pc().dos().calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::uint16_t{0x3B}), 1);
}

}  // namespace
}  // namespace zum::test
