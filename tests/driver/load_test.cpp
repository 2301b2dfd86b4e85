// A run over as many archives as the archive counter allows, and one more, with the
// recording interpreter: every archive up to the 32,767th is handed to the archiver
// once, in order, then the counter's overflow ends the run; the program's live
// values and the host's open descriptors are the same at every archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/open_descriptors.h"
#include "tests/support/test_pc.h"

namespace zum::test {
namespace {

std::string archive_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%07d.ZIP", i);
    return name;
}

class ArchiveCounterLimit : public ::testing::TestWithParam<int> {};

TEST_P(ArchiveCounterLimit, EachArchiveOnceThenError6WithFlatMemory) {
    const int count = GetParam();
    TestPc t;
    std::filesystem::create_directory(t.drive_c.path() / "ZIPS");
    for (int i = 0; i < count; ++i) std::ofstream(t.drive_c.path() / "ZIPS" / archive_name(i)).put('z');
    t.drive_c.write("ZIPS/COMMENT.TXT", "c\r\n");
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nc:\\zips\\comment.txt\r\n");
    t.settings.record_commands = true;
    std::vector<int> live, descriptors;
    t.settings.child_hook = [&](const std::string&) {
        live.push_back(t.rt().strings.live_values);
        descriptors.push_back(open_descriptor_count());
    };
    t.run_program();

    EXPECT_EQ(t.error(), kErrorOverflow);
    ASSERT_EQ(t.commands().size(), 32767u);
    for (std::size_t i = 0; i < t.commands().size(); i += 4096) {
        EXPECT_NE(t.commands()[i].find("PKZIP.EXE -z -q " + archive_name(static_cast<int>(i)) + " < "),
                  std::string::npos)
            << t.commands()[i];
    }
    EXPECT_NE(t.commands().back().find(archive_name(32766)), std::string::npos);
    ASSERT_EQ(live.size(), 32767u);
    for (std::size_t i = 1; i < live.size(); ++i) {
        ASSERT_EQ(live[i], live[0]) << "live values at archive " << i + 1;
        ASSERT_EQ(descriptors[i], descriptors[0]) << "open descriptors at archive " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, ArchiveCounterLimit, ::testing::Values(32767, 32768),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                             return "Archives" + std::to_string(param_info.param);
                         });

TEST(BatchChild, TheCounterPassing32767EndsTheRunWithError6AfterThe32767thArchive) {
    TestPc t;
    t.settings.record_commands = true;
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    t.drive_c.write("COMMENT.TXT", "A comment.\r\n");
    std::filesystem::create_directories(t.drive_c.path() / "ZIPS");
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
