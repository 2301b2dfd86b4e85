// The Debian package as a user meets it: installed with dpkg -i, zum run from
// /usr/bin, its manual page read, and removed again with dpkg -r, leaving no file
// behind. The install goes into this machine's /usr, so it runs as root only,
// never while a zum package is installed already, and only when asked for (label
// package).
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/package/package_build.h"
#include "tests/support/test_pc.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using namespace package;

bool zum_package_installed() {
    return run_shell("dpkg-query -W -f='${Status}' zum 2>/dev/null").output == "install ok installed";
}

// Removes the package at the end of the test, whatever happened on the way, so that
// a failure never leaves the machine with zum installed.
struct PackageRemoval {
    bool armed = false;
    ~PackageRemoval() {
        if (armed) run_shell("DEBIAN_FRONTEND=noninteractive dpkg --purge zum >/dev/null 2>&1");
    }
};

TEST(Package, InstallsRunsAndRemovesCleanly) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: dpkg -i needs root";
    if (zum_package_installed()) GTEST_SKIP() << "a zum package is installed on this machine; it is left alone";

    TempFolder work;
    std::string log;
    const fs::path deb = make_package(work, &log);
    ASSERT_FALSE(deb.empty()) << log;

    // Install it; from here on the package is removed again whatever happens.
    PackageRemoval removal;
    removal.armed = true;
    const HostCommandResult installed =
        run_shell("DEBIAN_FRONTEND=noninteractive dpkg -i " + shell_quote(deb.string()) + " 2>&1");
    ASSERT_EQ(installed.exit_code, 0) << installed.output;
    ASSERT_TRUE(zum_package_installed());

    // The installed zum answers at its front door.
    const HostCommandResult version = run_shell("/usr/bin/zum --version");
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.output, std::string("zum ") + ZUM_PROJECT_VERSION + "\n");
    const HostCommandResult help = run_shell("/usr/bin/zum --help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.output.rfind("Usage: zum", 0), 0u) << help.output;
    EXPECT_TRUE(fs::is_symlink("/usr/bin/zum"));
    EXPECT_EQ(fs::canonical("/usr/bin/zum"), fs::path("/usr/libexec/zum/zum"));

    // The manual page renders, without warnings, from the source and as installed,
    // and man finds it by its name.
    for (const std::string& page : {std::string(ZUM_MANUAL_PAGE), std::string("/usr/share/man/man1/zum.1.gz")}) {
        const HostCommandResult shown =
            run_shell("MANPAGER=cat MANWIDTH=80 man -l " + shell_quote(page) + " 2>/dev/null");
        EXPECT_EQ(shown.exit_code, 0) << page;
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "CONFIGURATION", "ENVIRONMENT", "FILES",
                                    "EXIT STATUS", "DIAGNOSTICS", "BUGS", "EXAMPLES"})
            EXPECT_NE(shown.output.find(std::string("\n") + section + "\n"), std::string::npos)
                << section << " in " << page;
        EXPECT_NE(shown.output.find("Error N at pgm-ctr: M"), std::string::npos) << shown.output;
        const HostCommandResult warnings =
            run_shell("MANPAGER=cat MANWIDTH=80 man --warnings -l " + shell_quote(page) + " 2>&1 >/dev/null");
        EXPECT_EQ(warnings.output, "") << page;
    }
    EXPECT_EQ(run_shell("man -w zum").output, "/usr/share/man/man1/zum.1.gz\n");
    EXPECT_TRUE(fs::is_regular_file("/usr/share/doc/zum/copyright"));
    EXPECT_TRUE(fs::is_regular_file("/usr/share/doc/zum/changelog.gz"));

    // The installed zum stamps a folder, with a PATH that holds no stand-in: it finds
    // PKZIP.EXE beside itself in /usr/libexec/zum.
    EXPECT_TRUE(fs::is_regular_file("/usr/libexec/zum/PKZIP.EXE"));
    std::string stamp_log;
    EXPECT_TRUE(zum_stamps_a_folder("/usr/bin/zum", "/usr/bin:/bin", &stamp_log)) << stamp_log;

    // Remove it: every file of the package goes, and its own folder with them.
    std::vector<fs::path> files;
    for (const std::string& line : lines_of(run_shell("dpkg -L zum").output)) {
        const fs::path p = line;
        if (fs::is_symlink(p) || fs::is_regular_file(p)) files.push_back(p);
    }
    EXPECT_GE(files.size(), 3u);
    const HostCommandResult removed = run_shell("DEBIAN_FRONTEND=noninteractive dpkg -r zum 2>&1");
    EXPECT_EQ(removed.exit_code, 0) << removed.output;
    EXPECT_FALSE(zum_package_installed());
    for (const fs::path& p : files) EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p << " is left behind";
    EXPECT_FALSE(fs::exists("/usr/libexec/zum"));
    EXPECT_EQ(run_shell("dpkg-query -W -f='${Status}' zum 2>/dev/null").output.find("config-files"), std::string::npos);
}

}  // namespace
}  // namespace zum::test
