// The bundled example, run as the README's first command runs it: what a person
// reads on the first run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/host_command.h"

namespace zum::test {
namespace {

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(Example, StampsItsArchivesAndSaysSo) {
    const std::filesystem::path build = std::filesystem::path(ZUM_PATH).parent_path().parent_path();
    const auto run = run_host_command({.argv = shell_line(shell_quote(ZUM_SOURCE_DIR "/example/run.sh") + " 2>&1"),
                                       .environment = {{"ZUM_BUILD", build.string()}}});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string& out = run.output;
    EXPECT_NE(out.find("Stamping the archives in "), std::string::npos) << out;
    // The log of the screens: a progress screen per archive, then the credits.
    EXPECT_EQ(count_of(out, "FILE NUMBER"), 3u) << out;
    for (const char* name : {"GAMES.ZIP", "TOOLS.ZIP", "letters.zip"}) {
        EXPECT_NE(out.find(std::string(name) + "\n"), std::string::npos) << name;
    }
    EXPECT_NE(out.find("╘╩══╛ ╨ ╨ ╚╛╚═╛"), std::string::npos) << "the credits";
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    // Every archive carries the comment now, the old one replaced.
    EXPECT_EQ(count_of(out, "║  Found on the TROV bulletin board    ║"), 3u) << out;
    EXPECT_EQ(out.find("An old comment"), std::string::npos) << out;
    EXPECT_EQ(out.find("(no comment)"), std::string::npos) << out;
}

}  // namespace
}  // namespace zum::test
