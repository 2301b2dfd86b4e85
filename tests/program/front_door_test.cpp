// zum --help and zum --version answer on standard output and start no run; any
// other argument is ignored and the program runs as it always has.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "test_pc.h"
#include "zip_archives.h"

namespace zum::test {
namespace {

const std::string kZum = ZUM_PATH;

// A folder that a run would change: a configuration naming the folder itself and a
// comment file, and one archive without a comment.
struct StampableFolder {
    TempFolder folder;
    StampableFolder() {
        folder.write("ZUM.CFG", "C:\\\r\nC:\\COMMENT.TXT\r\n");
        folder.write("COMMENT.TXT", "stamped\r\n");
        make_zip_archive(folder.path() / "DATA.ZIP");
    }
    HostCommandResult run(const std::string& arguments) const {
        return run_host_command(
            {.argv = shell_line(shell_quote(kZum) + " " + arguments + " 2>&1"), .folder = folder.path()});
    }
};

struct FrontDoorCase {
    const char* name;
    const char* arguments;
    bool help;  // otherwise the version
};

void PrintTo(const FrontDoorCase& c, std::ostream* os) { *os << c.name; }

class FrontDoorAnswers : public ::testing::TestWithParam<FrontDoorCase> {};

TEST_P(FrontDoorAnswers, AnswersAndChangesNothing) {
    const FrontDoorCase c = GetParam();
    StampableFolder f;
    ASSERT_EQ(zip_archive_comment(f.folder.path() / "DATA.ZIP"), "");

    const HostCommandResult r = f.run(c.arguments);
    EXPECT_EQ(r.exit_code, 0);
    if (c.help) {
        // The help and nothing after it.
        EXPECT_EQ(r.output.rfind("Usage: zum", 0), 0u) << r.output;
        const std::string last = "See zum(1) for the whole story.\n";
        ASSERT_GE(r.output.size(), last.size());
        EXPECT_EQ(r.output.substr(r.output.size() - last.size()), last) << r.output;
    } else {
        EXPECT_EQ(r.output, std::string("zum ") + ZUM_PROJECT_VERSION + "\n");
    }
    // No run: the archive keeps its empty comment, and no screen was written.
    EXPECT_EQ(zip_archive_comment(f.folder.path() / "DATA.ZIP"), "");
    EXPECT_EQ(r.output.find("FILE NUMBER"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Words, FrontDoorAnswers,
                         ::testing::Values(FrontDoorCase{"Help", "--help", true},
                                           FrontDoorCase{"Version", "--version", false},
                                           FrontDoorCase{"HelpAfterAnotherWord", "extra --help", true},
                                           FrontDoorCase{"FirstOfTheTwoWins", "--version --help", false}),
                         [](const ::testing::TestParamInfo<FrontDoorCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// What a user reads in the help: what zum does, where ZUM.CFG is read, both of its
// forms, every environment setting, and that the return code says nothing.
TEST(FrontDoor, HelpTellsWhatAUserNeeds) {
    StampableFolder f;
    const std::string help = f.run("--help").output;
    const char* needed[] = {
        "stamps one ZIP archive comment onto every ZIP archive in a folder",
        "ZUM.CFG is read from the folder zum starts in",
        "two\nlines each ended by CR-LF",
        "one line separated by a comma",
        "double quotes",
        "PKZIP.EXE -z -q NAME.ZIP < COMMENT-FILE",
        "ZUM_DRIVE_A .. ZUM_DRIVE_Y  mount a host folder as that drive",
        "drive C: is\n                              the folder zum starts in by default",
        "COMSPEC",
        "  87 ",
        "CGASNOWCHK",
        "HERC",
        "VGA",
        "Error 53 at pgm-ctr:",
        "The return code is always 0",
        "zum(1)",
    };
    for (const char* text : needed) EXPECT_NE(help.find(text), std::string::npos) << "missing: " << text;
}

// The help reads well on an 80-column terminal and is plain text.
TEST(FrontDoor, HelpFitsAnEightyColumnTerminal) {
    StampableFolder f;
    std::istringstream lines(f.run("--help").output);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_LE(line.size(), 79u) << line;
        for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c) << " in: " << line;
    }
    EXPECT_GT(count, 10);
    EXPECT_LT(count, 50);
}

// Any other argument is ignored: the program runs and stamps the folder, exactly as
// without arguments.
TEST(FrontDoor, OtherArgumentsAreIgnored) {
    StampableFolder f;
    const HostCommandResult r = f.run("-z --helpme /?");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(zip_archive_comment(f.folder.path() / "DATA.ZIP"), "stamped\r\n") << r.output;
}

}  // namespace
}  // namespace zum::test
