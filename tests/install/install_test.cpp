// The installed tree: bin/zum a relative link to libexec/zum/zum, the archiver
// stand-in beside the real program, the manual page compressed, and nothing else
// (the package's changelog, copyright and overrides are the package's alone); and the
// installed zum finds its stand-in there wherever the tree lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/test_pc.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

class InstalledTree : public ::testing::Test {
protected:
    TempFolder stage;
    fs::path usr() const { return stage.path() / "usr"; }

    void SetUp() override {
        const HostCommandResult r =
            run_host_command({.argv = {ZUM_CMAKE, "--install", ZUM_BUILD_DIR, "--prefix", "/usr"},
                              .environment = {{"DESTDIR", stage.path().string()}}});
        ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
    }
};

TEST_F(InstalledTree, HoldsTheProgramItsStandInAndItsManualPage) {
    const std::set<std::string> expected = {"usr/bin/zum", "usr/libexec/zum/zum", "usr/libexec/zum/PKZIP.EXE",
                                            "usr/share/man/man1/zum.1.gz"};
    std::set<std::string> installed;
    for (const auto& entry : fs::recursive_directory_iterator(stage.path())) {
        if (!entry.is_directory() || entry.is_symlink())
            installed.insert(entry.path().lexically_relative(stage.path()).string());
    }
    EXPECT_EQ(installed, expected);

    // The link is relative, so it holds under DESTDIR, in a package and in any prefix.
    const fs::path link = usr() / "bin" / "zum";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::read_symlink(link).is_relative()) << fs::read_symlink(link);
    EXPECT_EQ(fs::canonical(link), fs::canonical(usr() / "libexec" / "zum" / "zum"));

    for (const char* program : {"libexec/zum/zum", "libexec/zum/PKZIP.EXE"}) {
        const fs::path p = usr() / program;
        if (!fs::exists(p)) continue;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << p;
        EXPECT_NE(fs::status(p).permissions() & fs::perms::others_exec, fs::perms::none) << p;
    }
    const std::string manual = read_host_file(ZUM_MANUAL_PAGE);
    EXPECT_FALSE(manual.empty());
    const HostCommandResult unpacked =
        run_host_command({.argv = {"gzip", "-dc", (usr() / "share/man/man1/zum.1.gz").string()}});
    EXPECT_EQ(unpacked.exit_code, 0) << unpacked.errors;
    EXPECT_EQ(unpacked.output, manual);
}

TEST_F(InstalledTree, ZumAnswersThroughTheLink) {
    const HostCommandResult r = run_host_command({.argv = {(usr() / "bin" / "zum").string(), "--version"}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, std::string("zum ") + ZUM_PROJECT_VERSION + "\n");
}

// Started through bin/zum with a PATH that holds no stand-in, zum finds PKZIP.EXE
// beside the real program and stamps every archive of the folder.
TEST_F(InstalledTree, InstalledZumStampsAFolder) {
    std::string log;
    EXPECT_TRUE(zum_stamps_a_folder((usr() / "bin" / "zum").string(), "/usr/bin:/bin", &log)) << log;
}

}  // namespace
}  // namespace zum::test
