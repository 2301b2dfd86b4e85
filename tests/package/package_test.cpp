// The Debian package built by cpack: its fields and lintian's verdict on it (its
// install into this machine's /usr is install_package_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/package/package_build.h"
#include "tests/support/host_command.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using namespace package;

std::string field_of(const fs::path& deb, const std::string& field) {
    std::string value = run_shell("dpkg-deb -f " + shell_quote(deb.string()) + " " + field).output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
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

}  // namespace
}  // namespace zum::test
