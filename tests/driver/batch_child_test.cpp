// The child command on the batch run's road: one archiver command per archive,
// whatever the archiver does (the archive counter's limit: load_test.cpp).
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zum::test
