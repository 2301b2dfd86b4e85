// zum --help and zum --version answer on standard output and start no run; any
// other argument is refused with a usage text on standard error and status 2.
#include <gtest/gtest.h>

#include <filesystem>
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
    // Standard output and standard error apart.
    HostCommandResult run_apart(const std::string& arguments) const {
        return run_host_command({.argv = shell_line(shell_quote(kZum) + " " + arguments), .folder = folder.path()});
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
        "Exit status:",
        "  0  every archive was stamped",
        "  1  the run ended with an error report, or zum refused to start",
        "  2  an argument other than --help or --version",
        "  3  the run went to its end, but an archiver run failed",
        "TERM is dumb or unset",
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

// The help, the README and the manual page tell the same story: the comment file
// in the same place, the exit statuses, the byte-order mark in ZUM.CFG, and no
// trace of the old "the return code is always 0".
TEST(FrontDoor, HelpReadmeAndManualAgree) {
    StampableFolder f;
    const std::string help = f.run("--help").output;
    const std::string readme = read_host_file(std::string(ZUM_SOURCE_DIR) + "/README.md");
    const std::string manual = read_host_file(std::string(ZUM_SOURCE_DIR) + "/docs/zum.1");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(manual.empty());
    // The comment file lies beside ZUM.CFG, the archives in ZIPS below it.
    EXPECT_NE(help.find("C:\\COMMENT.TXT"), std::string::npos);
    EXPECT_NE(readme.find("C:\\COMMENT.TXT"), std::string::npos);
    EXPECT_NE(manual.find("C:\\eCOMMENT.TXT"), std::string::npos);
    EXPECT_EQ(help.find("ZIPS\\COMMENT.TXT"), std::string::npos);
    EXPECT_EQ(readme.find("ZIPS\\COMMENT.TXT"), std::string::npos);
    EXPECT_EQ(manual.find("ZIPS\\e\\%COMMENT.TXT"), std::string::npos);
    EXPECT_EQ(manual.find("ZIPS\\eCOMMENT.TXT"), std::string::npos);
    EXPECT_NE(readme.find("~/stamp/ZIPS"), std::string::npos) << "where the archives go before the first run";
    // Every row of the exit-status table, in all three.
    for (const char* row : {"| 0 |", "| 1 |", "| 2 |", "| 3 |", "| 4 |"})
        EXPECT_NE(readme.find(row), std::string::npos) << row;
    for (const char* row : {".TP\n.B 0\n", ".TP\n.B 1\n", ".TP\n.B 2\n", ".TP\n.B 3\n", ".TP\n.B 4\n"})
        EXPECT_NE(manual.find(row), std::string::npos) << row;
    for (const char* row : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  "})
        EXPECT_NE(help.find(row), std::string::npos) << row;
    for (const char* text : {"always 0", "always returns 0", "is never read"}) {
        EXPECT_EQ(help.find(text), std::string::npos) << text;
        EXPECT_EQ(readme.find(text), std::string::npos) << text;
        EXPECT_EQ(manual.find(text), std::string::npos) << text;
    }
    EXPECT_NE(readme.find("byte-order mark"), std::string::npos);
    EXPECT_NE(manual.find("byte-order mark"), std::string::npos);
    EXPECT_NE(readme.find("TERM=dumb"), std::string::npos);
    EXPECT_NE(manual.find("TERM=dumb"), std::string::npos);
}

class FrontDoorRefuses : public ::testing::TestWithParam<const char*> {};

// Any other argument is a usage error: a short text on standard error, nothing on
// standard output, status 2, and nothing stamped. (Before, "zum -h" stamped the
// whole folder.)
TEST_P(FrontDoorRefuses, OtherArgumentsStampNothing) {
    StampableFolder f;
    const HostCommandResult r = f.run_apart(GetParam());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors.rfind("zum: ", 0), 0u) << r.errors;
    EXPECT_NE(r.errors.find("Usage: zum\n"), std::string::npos) << r.errors;
    EXPECT_LT(r.errors.size(), 400u) << "a short text";
    EXPECT_EQ(zip_archive_comment(f.folder.path() / "DATA.ZIP"), "");
    EXPECT_FALSE(std::filesystem::exists(f.folder.path() / "zum.log"));
}

INSTANTIATE_TEST_SUITE_P(Words, FrontDoorRefuses, ::testing::Values("-h", "-n", "ZIPS", "-z --helpme /?", "''"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                             const std::string word = param_info.param;
                             if (word == "-h") return std::string("DashH");
                             if (word == "-n") return std::string("DashN");
                             if (word == "ZIPS") return std::string("AFolderName");
                             if (word == "''") return std::string("AnEmptyArgument");
                             return std::string("SeveralWords");
                         });

}  // namespace
}  // namespace zum::test
