// zum --help and zum --version answer on standard output and start no run; any
// other argument is refused with a usage text on standard error and status 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/exit_status.h"
#include "app/explain.h"
#include "tests/support/test_pc.h"
#include "tests/support/zip_archives.h"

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
                                           FrontDoorCase{"Version", "--version", false}),
                         [](const ::testing::TestParamInfo<FrontDoorCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// What a user reads in the help: what zum does, where ZUM.CFG is read, both of its
// forms, every environment setting, and that the return code says nothing.
TEST(FrontDoor, HelpTellsWhatAUserNeeds) {
    StampableFolder f;
    const std::string help = f.run("--help").output;
    const char* needed[] = {
        "Usage: zum [-C DIR] [-q] [--check]\n       zum --help | --version\n",
        "stamps one ZIP archive comment onto every ZIP archive in a folder",
        "  -C DIR       start as if started in DIR",
        "  -q, --quiet  write no screens: only refusals, failures and the summary",
        "  --check      tell for every archive whether it carries the comment",
        "ZUM.CFG is read from the folder zum starts in",
        "two\nlines each ended by CR-LF",
        "one line separated by a comma",
        "double quotes",
        "PKZIP.EXE -z -q NAME.ZIP < COMMENT-FILE",
        "The archive folder must be writable",
        "ZUM_DRIVE_A .. ZUM_DRIVE_Y  mount a host folder as that drive",
        "drive C: is\n                              the folder zum starts in by default",
        "COMSPEC",
        "  87 ",
        "CGASNOWCHK",
        "HERC",
        "VGA",
        "\"Error 53 at pgm-ctr: 46\"",
        "the window is smaller than 80x24",
        "Exit status:",
        "TERM is dumb or\nunset",
        "zum(1)",
    };
    for (const char* text : needed) EXPECT_NE(help.find(text), std::string::npos) << "missing: " << text;
    for (const auto& [status, words] : app::kStatusWords) {
        const std::string row = "  " + std::to_string(status) + "  " + words + "\n";
        EXPECT_NE(help.find(row), std::string::npos) << "missing: " << row;
    }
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
    EXPECT_LT(count, 60);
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
    // Every exit status, in the help's own words, in all three: the README's row
    // and the manual's entry begin with them.
    for (const auto& [status, words] : app::kStatusWords) {
        const std::string n = std::to_string(status);
        EXPECT_NE(help.find("  " + n + "  " + words + "\n"), std::string::npos) << n;
        EXPECT_NE(readme.find("\n| " + n + " | " + words), std::string::npos) << n;
        std::string roff = words;
        for (std::size_t at = roff.find('-'); at != std::string::npos; at = roff.find('-', at + 2))
            roff.insert(at, "\\");
        EXPECT_NE(manual.find(".TP\n.B " + n + "\n" + roff), std::string::npos) << n << ": " << roff;
    }
    // Every option, in all three.
    for (const char* option : {"-C DIR", "-q", "--quiet", "--check", "--help", "--version"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
        EXPECT_NE(readme.find(std::string("`") + option), std::string::npos) << option;
    }
    for (const char* option :
         {".BI \\-C \" dir\"", ".BR \\-q \", \" \\-\\-quiet", ".B \\-\\-check", ".BR \\-\\-help \", \" \\-\\-version"})
        EXPECT_NE(manual.find(option), std::string::npos) << option;
    // The log is used below 80x24, not 80x25, in all three.
    EXPECT_NE(help.find("smaller than 80x24"), std::string::npos);
    EXPECT_NE(readme.find("smaller\n  than 80×24"), std::string::npos);
    EXPECT_NE(manual.find("smaller than 80 by 24"), std::string::npos);
    for (const std::string* text : {&help, &readme, &manual}) {
        EXPECT_EQ(text->find("80x25"), std::string::npos);
        EXPECT_EQ(text->find("are internal and have no place"), std::string::npos);
    }
    // Errors from 241 on carry no place: 244 is a user's (a serial port as the
    // comment file), not an internal one.
    EXPECT_NE(readme.find("Errors from 241 on carry no location."), std::string::npos);
    EXPECT_NE(manual.find("Errors from 241 on carry no place."), std::string::npos);
    EXPECT_NE(manual.find(".B 244\nThe comment file is a serial port"), std::string::npos);
    // Error 70: a write-protected disk or a sharing conflict, in both.
    EXPECT_NE(readme.find("| 70 | a write-protected disk, or a sharing conflict"), std::string::npos);
    EXPECT_NE(manual.find(".B 70\nA write-protected disk, or a sharing conflict"), std::string::npos);
    // A first value without a drive letter is 5 only past the last drive.
    EXPECT_NE(readme.find("`BACKUP` names `B:`, within the drives, which leaves the drive as it was and gives 76"),
              std::string::npos);
    EXPECT_NE(manual.find("names B:, within the drives, and gives 76"), std::string::npos);
    // The archive folder must be writable: the journal lies beside the archive.
    EXPECT_NE(help.find("The archive folder must be writable"), std::string::npos);
    EXPECT_NE(readme.find("The archive folder must be writable"), std::string::npos);
    EXPECT_NE(manual.find("The archive folder must be writable"), std::string::npos);
    // --help and --version stand alone.
    EXPECT_NE(readme.find("`zum --help extra`, `zum\n--version --help`) is refused"), std::string::npos);
    EXPECT_NE(manual.find(".BR \"\\-\\-help extra\" ,\n.BR \"\\-\\-version \\-\\-help\" )\nis refused"),
              std::string::npos);
    // Every error the README's table lists the manual lists too, and the other way round.
    std::set<std::string> readme_errors, manual_errors;
    const std::string table = readme.substr(readme.find("| N | meaning | what to do |"));
    const std::regex row("\n\\| ([0-9, ]+) \\|");
    for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
        std::istringstream numbers((*it)[1].str());
        for (std::string n; std::getline(numbers, n, ',');) readme_errors.insert(n.substr(n.find_first_not_of(' ')));
        if (it->position(0) > static_cast<long>(table.find("\n\n"))) break;
    }
    const std::string diagnostics =
        manual.substr(manual.find(".SH DIAGNOSTICS"), manual.find(".SH LOCATIONS") - manual.find(".SH DIAGNOSTICS"));
    const std::regex entry("\n\\.TP\n\\.BR? ([0-9]+)(?: \", \" ([0-9]+))?(?: \", \" ([0-9]+))?\n");
    for (std::sregex_iterator it(diagnostics.begin(), diagnostics.end(), entry), end; it != end; ++it) {
        for (int g = 1; g <= 3; ++g) {
            if ((*it)[g].matched) manual_errors.insert((*it)[g].str());
        }
    }
    for (const auto& n : manual_errors) EXPECT_TRUE(readme_errors.count(n)) << "the manual lists error " << n;
    for (const char* n : {"5", "6", "53", "54", "57", "62", "64", "67", "70", "71", "72", "75", "76", "244"}) {
        EXPECT_TRUE(manual_errors.count(n)) << "the manual leaves out error " << n;
        EXPECT_TRUE(readme_errors.count(n)) << "the README leaves out error " << n;
    }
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

// The manual page lists every place a report can name, with what the program is
// doing there in the words zum's explanation uses (driver/call_sites.h is their
// one source); every place the help, the README or the manual quotes is one.
TEST(FrontDoor, TheManualListsEveryPlaceOfAReport) {
    const std::string manual = read_host_file(std::string(ZUM_SOURCE_DIR) + "/docs/zum.1");
    const std::size_t from = manual.find(".SH LOCATIONS\n");
    ASSERT_NE(from, std::string::npos);
    const std::string section = manual.substr(from, manual.find("\n.SH ", from + 1) - from);
    std::vector<app::SiteEntry> listed;
    const std::regex entry("\n\\.TP 6\n\\.B ([0-9]+)\n([^\n]+)");
    for (std::sregex_iterator it(section.begin(), section.end(), entry), end; it != end; ++it)
        listed.push_back({static_cast<std::uint32_t>(std::stoul((*it)[1].str())), (*it)[2].str()});
    const std::vector<app::SiteEntry> sites = app::site_list();
    ASSERT_EQ(listed.size(), sites.size());
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_EQ(listed[i].location, sites[i].location) << i;
        EXPECT_EQ(listed[i].words, sites[i].words) << sites[i].location;
    }
    StampableFolder f;
    const std::string help = f.run("--help").output;
    const std::string readme = read_host_file(std::string(ZUM_SOURCE_DIR) + "/README.md");
    const std::regex quoted("pgm(?:\\\\)?-ctr: ([0-9]+)");
    int quotes = 0;
    for (const std::string* text : {&help, &readme, &manual}) {
        for (std::sregex_iterator it(text->begin(), text->end(), quoted), end; it != end; ++it, ++quotes)
            EXPECT_NE(app::site_words(static_cast<std::uint32_t>(std::stoul((*it)[1].str()))), "")
                << "quoted, but no place: " << (*it)[0].str();
    }
    EXPECT_GT(quotes, 3);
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
    EXPECT_NE(r.errors.find("Usage: zum [-C DIR] [-q] [--check]\n"), std::string::npos) << r.errors;
    EXPECT_LT(r.errors.size(), 400u) << "a short text";
    EXPECT_EQ(zip_archive_comment(f.folder.path() / "DATA.ZIP"), "");
    EXPECT_FALSE(std::filesystem::exists(f.folder.path() / "zum.log"));
}

// --help and --version stand alone: "zum --help extra" or "zum --version --help" is
// no question zum answers, and a script that says it means something else.
INSTANTIATE_TEST_SUITE_P(Words, FrontDoorRefuses,
                         ::testing::Values("-h", "-n", "ZIPS", "-z --helpme /?", "''", "--help extra",
                                           "--version --help", "-q --help", "-C", "-C ''", "--check=yes"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                             const std::string word = param_info.param;
                             if (word == "-h") return std::string("DashH");
                             if (word == "-n") return std::string("DashN");
                             if (word == "ZIPS") return std::string("AFolderName");
                             if (word == "''") return std::string("AnEmptyArgument");
                             if (word == "--help extra") return std::string("HelpWithAnotherWord");
                             if (word == "--version --help") return std::string("VersionAndHelp");
                             if (word == "-q --help") return std::string("HelpAfterAnOption");
                             if (word == "-C") return std::string("DashCWithoutFolder");
                             if (word == "-C ''") return std::string("DashCWithAnEmptyFolder");
                             if (word == "--check=yes") return std::string("CheckWithAValue");
                             return std::string("SeveralWords");
                         });

// -C DIR starts zum as if started in DIR: its ZUM.CFG, its archives, and the
// folder the run started in is where the shell still is.
TEST(FrontDoor, DashCStartsAsIfStartedInTheFolder) {
    StampableFolder f;
    TempFolder elsewhere;
    const HostCommandResult r = run_host_command(
        {.argv = shell_line(shell_quote(kZum) + " -q -C " + shell_quote(f.folder.path().string()) + " && pwd"),
         .folder = elsewhere.path()});
    EXPECT_EQ(r.exit_code, 0) << r.output << r.errors;
    EXPECT_EQ(zip_archive_comment(f.folder.path() / "DATA.ZIP"), "stamped\r\n");
    EXPECT_EQ(r.output, "zum: 1 archive: 1 stamped\n" + elsewhere.path().string() + "\n");
    // Each -C is taken from the one before, as make -C and git -C take them.
    make_zip_archive(f.folder.path() / "MORE.ZIP");
    const HostCommandResult again = run_host_command(
        {.argv = shell_line(shell_quote(kZum) + " -q -C " + shell_quote(f.folder.path().parent_path().string()) +
                            " -C " + shell_quote(f.folder.path().filename().string())),
         .folder = elsewhere.path()});
    EXPECT_EQ(again.exit_code, 0) << again.output << again.errors;
    EXPECT_EQ(again.output, "zum: 2 archives: 1 stamped, 1 already carried the comment\n");
}

}  // namespace
}  // namespace zum::test
