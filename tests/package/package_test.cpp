// The Debian package: built by cpack, its fields and lintian's verdict on it; and as
// a user meets it, installed with dpkg -i, zum run from /usr/bin, its manual page
// read, and removed again with dpkg -r, leaving no file behind. The install goes
// into this machine's /usr, so it runs as root only, never while a zum package is
// installed already, and only when asked for (label package).
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_pc.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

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

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string field_of(const fs::path& deb, const std::string& field) {
    std::string value = run_shell("dpkg-deb -f " + shell_quote(deb.string()) + " " + field).output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

// The package built in the folder, outside the build folder; empty when cpack
// failed, with its output in the log.
fs::path make_package(const TempFolder& work, std::string* log) {
    const HostCommandResult made =
        run_shell("cpack --config " + shell_quote(std::string(ZUM_BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                  shell_quote(work.path().string()) + " 2>&1");
    *log = made.output;
    if (made.exit_code != 0) return {};
    for (const auto& entry : fs::directory_iterator(work.path()))
        if (entry.path().extension() == ".deb") return entry.path();
    return {};
}

// Its fields, and lintian finds neither an error nor a warning in it: the
// changelog and the copyright file are there, the manual page is compressed as
// Debian asks, and the one override (the static link of the archiver stand-in)
// is the one that is used where the stand-in is linked statically.
TEST(Package, HasItsFieldsAndPassesLintian) {
    TempFolder work;
    std::string log;
    const fs::path deb = make_package(work, &log);
    ASSERT_FALSE(deb.empty()) << log;

    EXPECT_EQ(field_of(deb, "Package"), "zum");
    EXPECT_EQ(field_of(deb, "Version"), ZUM_PROJECT_VERSION);
    EXPECT_EQ(field_of(deb, "Section"), "utils");
    const std::string maintainer = field_of(deb, "Maintainer");
    EXPECT_EQ(maintainer.rfind("The zum project <", 0), 0u) << maintainer;
    EXPECT_EQ(maintainer.find("example.org"), std::string::npos) << maintainer;
    EXPECT_NE(field_of(deb, "Description").find("ZIP archive"), std::string::npos);

    const HostCommandResult verdict =
        run_shell("lintian --fail-on error,warning --pedantic " + shell_quote(deb.string()) + " 2>/dev/null");
    EXPECT_EQ(verdict.exit_code, 0) << verdict.output;
    // Shown overridden tags count as faults for its exit status: only the lines tell.
    const HostCommandResult lintian =
        run_shell("lintian --show-overrides --pedantic " + shell_quote(deb.string()) + " 2>/dev/null");
    std::vector<std::string> faults;
    std::vector<std::string> overridden;
    for (const std::string& line : lines_of(lintian.output)) {
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0 || line.rfind("P: ", 0) == 0) faults.push_back(line);
        if (line.rfind("O: ", 0) == 0) overridden.push_back(line);
    }
    EXPECT_EQ(faults, std::vector<std::string>{}) << lintian.output;
    if (ZUM_ARCHIVER_STATIC)
        EXPECT_EQ(overridden, std::vector<std::string>{"O: zum: statically-linked-binary [usr/libexec/zum/PKZIP.EXE]"})
            << lintian.output;
    else
        EXPECT_EQ(overridden, std::vector<std::string>{}) << lintian.output;
}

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
