// The mistakes a new user makes in ZUM.CFG and the drives, each as the run meets
// it: the DOS screen's report exactly as the program writes it, and beside it on
// standard error one line in words: what the program was doing there, the file
// and host path involved, and what to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/support/test_pc.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

// One row of the table: the first fields lay out a start folder with a single mistake in it, the
// last two are what the run must then print. The marker "{start}" is filled in for config, the
// environment values and words, because the temporary folder's path is not known until the test
// runs; report is used as it stands.
struct MistakeCase {
    const char* name;
    // The bytes are written as given, so each row spells out its own line ends; the UnixLineEnds
    // row depends on that. An empty string means no file at all, so a row cannot ask for a ZUM.CFG
    // of zero length this way.
    std::string config;  // ZUM.CFG's bytes, "{start}" standing for the start folder; empty: none
    // Called after ZIPS and ZUM.CFG exist, with the folder itself and no marker filled in. An
    // empty function is skipped.
    std::function<void(const TempFolder&)> lay_out;
    std::map<std::string, std::string> environment;  // "{start}" as above
    // Must stand alone between two line feeds in the log, and also opens the line on standard
    // error.
    std::string report;                              // the screen's line
    // Compared character for character. It holds neither the "zum: the run ended with" opening nor
    // the final line feed; the test adds both.
    std::string words;                               // the line in words, "{start}" as above
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in its messages,
// instead of a dump of the struct's bytes.
void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.name; }

// Takes the text by value, so the copy is edited and the shared table row keeps its marker.
std::string with_start(std::string text, const fs::path& start) {
    // Each search starts again from the beginning, so several markers in one text are all
    // replaced. The loop ends because the path put in does not itself contain the marker. The 7 is
    // the length of "{start}": with a start of /tmp/x, "{start}/gone" becomes "/tmp/x/gone".
    for (std::size_t at = text.find("{start}"); at != std::string::npos; at = text.find("{start}"))
        text.replace(at, 7, start.string());
    return text;
}

// The parts a good run needs besides ZUM.CFG, so that a row using this fails for its configuration
// or drive and not for a missing comment file. The test has already created ZIPS when this is
// called.
void comment_and_archive(const TempFolder& f) {
    f.write("COMMENT.TXT", "stamped\r\n");
    make_zip_archive(f / "ZIPS" / "A.ZIP");
}

class ConfigurationMistakes : public ::testing::TestWithParam<MistakeCase> {};

// Runs the real program once per row in a fresh folder, then checks the same failure in three
// places: the exit status, the log and standard error.
TEST_P(ConfigurationMistakes, KeepTheScreensReportAndSayItInWords) {
    const MistakeCase& c = GetParam();
    TempFolder folder;
    // Symbolic links in the temporary path are resolved first, since this spelling goes into
    // expected text that must match exactly.
    const fs::path start = fs::weakly_canonical(folder.path());
    // Made for every row, so a configuration naming C:\ZIPS gets past the folder change and can
    // fail later, as NoCommentFile does at 136.
    fs::create_directories(start / "ZIPS");
    if (!c.config.empty()) folder.write("ZUM.CFG", with_start(c.config, start));
    if (c.lay_out) c.lay_out(folder);
    std::map<std::string, std::string> environment;
    for (const auto& [name, value] : c.environment) environment[name] = with_start(value, start);
    // The shell sends standard output to zum.log in the start folder, which leaves standard error
    // by itself in r.errors.
    const HostCommandResult r = run_host_command(
        {.argv = shell_line(shell_quote(ZUM_PATH) + " > zum.log"), .folder = start, .environment = environment});
    const std::string log = folder.read("zum.log");
    // Adds the whole log to the message of any check below that fails.
    SCOPED_TRACE("log:\n" + log);
    EXPECT_EQ(r.exit_code, 1);
    // The report, on a line of its own, as the program has always written it.
    EXPECT_NE(log.find("\n" + c.report + "\n"), std::string::npos);
    const std::string line = "zum: the run ended with " + c.report + " " + with_start(c.words, start) + "\n";
    // Equality, not a search: a second line on standard error would fail the row too.
    EXPECT_EQ(r.errors, line);
    // The log says it too, below the screen.
    EXPECT_NE(log.find("\n" + c.report + "\n" + line + "zum: 0 archives\n"), std::string::npos);
}

// The pgm-ctr numbers show how far each run got: 46 opening ZUM.CFG, 66 its second value, 96 the
// drive, 106 the folder, 136 the comment file. So "ZIPS" stops at 96, as Z lies past the last
// drive E:, while "BACKUP" passes as drive B and stops at 106.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurationMistakes,
    ::testing::Values(
        MistakeCase{"UnixLineEnds",
                    "C:\\ZIPS\nC:\\COMMENT.TXT\n",
                    comment_and_archive,
                    {},
                    "Error 62 at pgm-ctr: 66",
                    "(a value read past the end of the file), reading the comment file's path, the second value of "
                    "ZUM.CFG: ZUM.CFG (host: {start}/ZUM.CFG); its lines end in a line feed alone (Unix line ends) "
                    "and run together into one value: end them with CR LF, or put a comma between the two values"},
        MistakeCase{"OneValueOnly",
                    "C:\\ZIPS\r\n",
                    comment_and_archive,
                    {},
                    "Error 62 at pgm-ctr: 66",
                    "(a value read past the end of the file), reading the comment file's path, the second value of "
                    "ZUM.CFG: ZUM.CFG (host: {start}/ZUM.CFG); ZUM.CFG holds one value; it needs two, the archive "
                    "folder and the comment file"},
        MistakeCase{"ByteOrderMark",
                    "\xEF\xBB\xBF"
                    "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n",
                    comment_and_archive,
                    {},
                    "Error 5 at pgm-ctr: 96",
                    "(an argument out of range), changing to the archive folder's drive; ZUM.CFG begins with a UTF-8 "
                    "byte-order mark (EF BB BF), taken for the drive letter: save it without one, as plain ASCII or "
                    "code page 437"},
        MistakeCase{"CommentLine",
                    "# the archives\r\nC:\\ZIPS\r\nC:\\COMMENT.TXT\r\n",
                    comment_and_archive,
                    {},
                    "Error 5 at pgm-ctr: 96",
                    "(an argument out of range), changing to the archive folder's drive; the first value of ZUM.CFG "
                    "is \"# the archives\": ZUM.CFG has no comment lines, its first line is the archive folder, such "
                    "as C:\\ZIPS"},
        MistakeCase{"HostPath",
                    "{start}/ZIPS\r\nC:\\COMMENT.TXT\r\n",
                    comment_and_archive,
                    {},
                    "Error 5 at pgm-ctr: 96",
                    "(an argument out of range), changing to the archive folder's drive; the first value of ZUM.CFG "
                    "is the host path \"{start}/ZIPS\": ZUM.CFG takes DOS paths of zum's drives, here C:\\ZIPS"},
        MistakeCase{"EmptyFirstLine",
                    "\r\nC:\\COMMENT.TXT\r\n",
                    comment_and_archive,
                    {},
                    "Error 5 at pgm-ctr: 96",
                    "(an argument out of range), changing to the archive folder's drive; the first value of ZUM.CFG, "
                    "the archive folder, is empty: write it as a drive letter, a colon and a full path, such as "
                    "C:\\ZIPS"},
        MistakeCase{"NoDriveLetterPastTheLastDrive",
                    "ZIPS\r\nC:\\COMMENT.TXT\r\n",
                    comment_and_archive,
                    {},
                    "Error 5 at pgm-ctr: 96",
                    "(an argument out of range), changing to the archive folder's drive; the first value of ZUM.CFG, "
                    "\"ZIPS\", has no drive letter: its first character, Z, is taken for one (past the last drive, "
                    "E:): write a drive letter, a colon and a full path, such as C:\\ZIPS"},
        MistakeCase{"NoDriveLetterWithinTheDrives",
                    "BACKUP\r\nC:\\COMMENT.TXT\r\n",
                    comment_and_archive,
                    {},
                    "Error 76 at pgm-ctr: 106",
                    "(path not found), changing to the archive folder: BACKUP (host: {start}/BACKUP); the first "
                    "value of ZUM.CFG, \"BACKUP\", has no drive letter: write a drive letter, a colon and a full path"},
        MistakeCase{"NoConfiguration",
                    "",
                    comment_and_archive,
                    {},
                    "Error 53 at pgm-ctr: 46",
                    "(file not found), opening ZUM.CFG in the folder it started in: ZUM.CFG (host: "
                    "{start}/ZUM.CFG); ZUM.CFG must lie in the folder zum starts in (or the one -C names)"},
        MistakeCase{"NoCommentFile",
                    "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n",
                    [](const TempFolder& f) { make_zip_archive(f / "ZIPS" / "A.ZIP"); },
                    {},
                    "Error 53 at pgm-ctr: 136",
                    "(file not found), opening the comment file for an archive: C:\\COMMENT.TXT (host: "
                    "{start}/COMMENT.TXT); the second value of ZUM.CFG names it; a relative path is taken in the "
                    "archive folder"},
        MistakeCase{"ADriveFolderThatIsNotThere",
                    "D:\\\r\nC:\\COMMENT.TXT\r\n",
                    comment_and_archive,
                    {{"ZUM_DRIVE_D", "{start}/gone"}},
                    "Error 71 at pgm-ctr: 106",
                    "(the drive is not ready), changing to the archive folder: D:\\ (host: {start}/gone); the folder "
                    "of drive D:, {start}/gone, is not there: ZUM_DRIVE_D must name a folder that exists"},
        MistakeCase{"ADriveThatIsNotMounted",
                    "D:\\ZIPS\r\nC:\\COMMENT.TXT\r\n",
                    comment_and_archive,
                    {},
                    "Error 76 at pgm-ctr: 106",
                    "(path not found), changing to the archive folder: D:\\ZIPS; drive D: is not mounted: set "
                    "ZUM_DRIVE_D to a host folder"},
        MistakeCase{"AHostFolderNameWithABlank",
                    "C:\\My Uploads\r\nC:\\COMMENT.TXT\r\n",
                    [](const TempFolder& f) {
                        comment_and_archive(f);
                        // The folder does exist on the host, so error 76 comes from the blank in
                        // its name. The expected alias drops the blank, keeps six letters and adds
                        // ~1: My Uploads, MYUPLOADS, MYUPLO~1.
                        fs::create_directories(f / "My Uploads");
                    },
                    {},
                    "Error 76 at pgm-ctr: 106",
                    "(path not found), changing to the archive folder: C:\\MY UPLOADS (host: {start}/MY UPLOADS); DOS "
                    "reaches the host name \"My Uploads\" only by its 8.3 alias MYUPLO~1: write C:\\MYUPLO~1"},
        MistakeCase{"ACommentFileInAFolderNamedWithABlank",
                    "C:\\ZIPS\r\nC:\\My Notes\\COMMENT.TXT\r\n",
                    [](const TempFolder& f) {
                        // An archive is needed here, because the comment file is opened when an
                        // archive's turn comes; comment_and_archive is not used, as it would put
                        // the comment file in the start folder.
                        make_zip_archive(f / "ZIPS" / "A.ZIP");
                        // The file is there, but its folder cannot be reached by that name, hence
                        // error 76 (path) where NoCommentFile gets 53 (file).
                        f.write("My Notes/COMMENT.TXT", "stamped\r\n");
                    },
                    {},
                    "Error 76 at pgm-ctr: 136",
                    "(path not found), opening the comment file for an archive: C:\\MY NOTES\\COMMENT.TXT (host: "
                    "{start}/MY NOTES/COMMENT.TXT); DOS reaches the host name \"My Notes\" only by its 8.3 alias "
                    "MYNOTE~1: write C:\\MYNOTE~1\\COMMENT.TXT"}),
    [](const ::testing::TestParamInfo<MistakeCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zum::test
