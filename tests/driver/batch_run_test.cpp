// The configuration file, the comment file check and critical errors, through the
// whole program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/case_names.h"
#include "tests/support/files_helpers.h"

namespace zum::test {
namespace {

// Runs the whole program on a test PC: the tests put ZUM.CFG and a few files on drive C, run it,
// then compare the final error, the location that raised it and the number of DOS calls made.
// Those counts show how far a run got. Files and injected faults must be in place before the run
// starts. The last test calls the directory functions directly instead. The screen rows are joined
// into one text so that a search for the progress screen covers the whole page.
std::string screen_text(TestPc& t) {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += t.row_text(row) + "\n";
    return text;
}

struct ConfigCase {
    const char* what;
    const char* config;  // nullptr: no ZUM.CFG at all
    ErrorCode error;
    // Tells apart cases that end in the same error: an empty file and a file with one field both
    // give kErrorEndOfFile, the first while reading the directory, the second while reading the
    // comment path.
    std::uint16_t site;
    bool changes_before;  // a drive or directory change was made before the failure
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.what; }

class ConfigFailure : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFailure, HappensInItsStepWithNothingElseDone) {
    const ConfigCase c = GetParam();
    SCOPED_TRACE(c.what);
    TestPc t;
    std::filesystem::create_directories(t.drive_c.path() / "ZIPS");
    t.drive_c.write("ZIPS/A.ZIP", "x");
    t.drive_c.write("ZIPS/C.TXT", "comment");
    std::filesystem::create_directories(t.drive_c.path() / "START");
    t.settings.start_directory = "START";
    if (c.config != nullptr) t.drive_c.write("START/ZUM.CFG", c.config);
    t.run_program();
    EXPECT_EQ(t.error(), c.error);
    EXPECT_EQ(t.rt().error.location_position, c.site);
    // Counts calls, not successes: selecting a drive that does not exist is still a call, though
    // it leaves C current. So true here does not contradict the unchanged drive expected below.
    EXPECT_EQ(calls_of(t, 0x0E) + calls_of(t, 0x3B) > 0, c.changes_before);
    // Nothing changed: the start drive and directory are current still.
    EXPECT_EQ(t.pc().dos().files().drives().current(), 2);
    EXPECT_EQ(t.pc().dos().files().drives().current_directory(2), "START");
    // The report is the only output: no search, no archiver, no progress screen.
    EXPECT_EQ(calls_of(t, 0x4E), 0);
    EXPECT_EQ(calls_of(t, 0x4B00), 0);
    EXPECT_EQ(t.standard_output(), "");
    EXPECT_EQ(screen_text(t).find("FILE NUMBER"), std::string::npos);
}

// With LF alone the first field runs on to the end of the file, so the second read finds nothing
// and the error is that of the file with one field. ZIPS without a colon still yields a letter to
// try, so the select call is made and fails; an empty line has no letter and fails before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFailure,
    ::testing::Values(
        ConfigCase{"ZUM.CFG missing", nullptr, kErrorFileNotFound, kSiteConfigOpen, false},
        ConfigCase{"an empty file", "", kErrorEndOfFile, kSiteConfigDir, false},
        ConfigCase{"one field only", "C:\\ZIPS\r\n", kErrorEndOfFile, kSiteConfigComment, false},
        ConfigCase{"lines ended by LF alone", "C:\\ZIPS\nC:\\ZIPS\\C.TXT\n", kErrorEndOfFile, kSiteConfigComment,
                   false},
        ConfigCase{"an empty first line", "\r\nC:\\ZIPS\\C.TXT\r\n", kErrorArgument, kSiteChangeDrive, false},
        ConfigCase{"no drive letter", "ZIPS\r\nC:\\ZIPS\\C.TXT\r\n", kErrorArgument, kSiteChangeDrive, true},
        ConfigCase{"a letter beyond the drives", "F:\\ZIPS\r\nC.TXT\r\n", kErrorArgument, kSiteChangeDrive, true}),
    [](const ::testing::TestParamInfo<ConfigCase>& param_info) { return case_name(param_info.param.what); });

TEST(Config, ADirectoryThatDoesNotExistRaises76AtTheDirectoryChange) {
    TestPc t;
    t.drive_c.write("ZUM.CFG", "C:\\NOPE\r\nC:\\C.TXT\r\n");
    t.run_program();
    EXPECT_EQ(t.error(), kErrorPathNotFound);
    EXPECT_EQ(t.rt().error.location_position, kSiteChangeDir);
    EXPECT_EQ(t.pc().dos().files().drives().current_directory(2), "");
    EXPECT_EQ(calls_of(t, 0x4E), 0);
}

TEST(Config, TheUsualFormAndTheCommaFormGiveTheSameValues) {
    // The second form puts both fields on one line: leading blanks are skipped, the comma ends the
    // first field and the quotes around the second are dropped. The comment file is not created,
    // yet the error stays 0, because without an archive nothing opens it.
    for (const char* config : {"C:\\ZIPS\r\nC:\\ZIPS\\COMMENT.TXT\r\n", "  C:\\ZIPS,\"C:\\ZIPS\\COMMENT.TXT\"\r\n"}) {
        TestPc t;
        std::filesystem::create_directories(t.drive_c.path() / "ZIPS");
        t.drive_c.write("ZUM.CFG", config);
        t.run_program();
        EXPECT_EQ(t.error(), 0) << config;
        EXPECT_EQ(bytes_of(t.rt(), str_var(t.vars().archive_dir)), "C:\\ZIPS");
        EXPECT_EQ(bytes_of(t.rt(), str_var(t.vars().comment_path)), "C:\\ZIPS\\COMMENT.TXT");
        // The run returns to where it started.
        EXPECT_EQ(t.pc().dos().files().drives().current_directory(2), "");
        EXPECT_EQ(calls_of(t, 0x3E), 1);  // ZUM.CFG, closed by the reader
    }
}

TEST(CommentFile, AMissingCommentFileFailsWith53BeforeTheFirstProgressScreen) {
    TestPc t;
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nC:\\ZIPS\\MISSING.TXT\r\n");
    t.drive_c.write("ZIPS/A.ZIP", "x");
    t.run_program();
    EXPECT_EQ(t.error(), kErrorFileNotFound);
    EXPECT_EQ(t.rt().error.location_position, kSiteOpenComment);
    EXPECT_EQ(screen_text(t).find("FILE NUMBER"), std::string::npos);
    EXPECT_EQ(calls_of(t, 0x4B00), 0);
    // The failure leaves the archive directory current.
    EXPECT_EQ(t.pc().dos().files().drives().current_directory(2), "ZIPS");
}

TEST(CommentFile, NoArchiveMeansTheCommentFileIsNeverOpened) {
    TestPc t;
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nC:\\ZIPS\\MISSING.TXT\r\n");
    t.drive_c.write("ZIPS/README.TXT", "x");
    t.run_program();
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(calls_of(t, 0x3D), 1);  // ZUM.CFG alone
}

// The command line reaches the interpreter cut to 124 bytes: a comment path that the
// cut could shorten for a 12-character archive name (more than 93 bytes up to its
// zero byte) is refused with error 64 at the comment file's check of the first
// archive, before its progress screen; one that fits reaches the interpreter whole.
struct CommentPathCase {
    const char* what;
    std::string path;
    ErrorCode error;
};

void PrintTo(const CommentPathCase& c, std::ostream* os) { *os << c.what; }

class CommentPathLength : public ::testing::TestWithParam<CommentPathCase> {};

std::string path_of_length(std::size_t length) {
    std::string path = "C:\\";
    while (path.size() + 12 < length) path += "ABCDEFGH\\";
    path += std::string(length - path.size() - 4, 'N') + ".TXT";
    return path;
}

TEST_P(CommentPathLength, ReachesTheInterpreterWholeOrIsRefusedFirst) {
    const CommentPathCase& c = GetParam();
    TestPc t;
    t.settings.record_commands = true;
    const std::string host_path = c.path.substr(3, c.path.find('\0') - 3);
    std::string host = host_path;
    std::replace(host.begin(), host.end(), '\\', '/');
    t.drive_c.write(host, "comment");
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\n\"" + c.path + "\"\r\n");
    t.drive_c.write("ZIPS/LONGNAME.ZIP", "x");
    t.run_program();
    EXPECT_EQ(t.error(), c.error);
    if (c.error != 0) {
        EXPECT_EQ(t.rt().error.location_position, kSiteOpenComment);
        EXPECT_EQ(screen_text(t).find("FILE NUMBER"), std::string::npos);
        EXPECT_EQ(calls_of(t, 0x3D), 1);  // ZUM.CFG alone
        EXPECT_TRUE(t.commands().empty());
        return;
    }
    ASSERT_EQ(t.commands().size(), 1u);
    const std::string& tail = t.commands()[0];
    EXPECT_EQ(tail.substr(1, static_cast<std::uint8_t>(tail[0])),
              ("/C PKZIP.EXE -z -q LONGNAME.ZIP < " + c.path).substr(0, 127));
    EXPECT_NE(tail.find(host_path), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommentPathLength,
    ::testing::Values(CommentPathCase{"93 bytes", path_of_length(93), 0},
                      CommentPathCase{"94 bytes", path_of_length(94), kErrorUnusableName},
                      CommentPathCase{"106 bytes", path_of_length(106), kErrorUnusableName},
                      CommentPathCase{"106 bytes with a zero byte after the 20th",
                                      path_of_length(20) + std::string(1, '\0') + std::string(85, 'x'), 0}),
    [](const ::testing::TestParamInfo<CommentPathCase>& param_info) { return case_name(param_info.param.what); });

// The live string values at the end of a batch run over a count of archives.
std::uint16_t live_values_after(int archives) {
    TestPc t;
    // The comment path has no directory, so the file is found only because the run has changed to
    // C:\ZIPS before opening it.
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nCOMMENT.TXT\r\n");
    t.drive_c.write("ZIPS/COMMENT.TXT", "comment");
    for (int i = 0; i < archives; ++i) t.drive_c.write("ZIPS/A" + std::to_string(i) + ".ZIP", "x");
    t.run_program();
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(calls_of(t, 0x3D), 1 + archives);  // the comment file checked for every archive
    EXPECT_EQ(calls_of(t, 0x3E), 1 + archives);
    return t.rt().strings.live_values;
}

TEST(CommentFile, ABatchRunOverManyArchivesLeaksNoStringValue) {
    // The count left at the end need not be zero, only independent of the number of archives: one
    // value leaked per archive would make the two runs differ by 58.
    const std::uint16_t few = live_values_after(2);
    const std::uint16_t many = live_values_after(60);
    EXPECT_EQ(many, few);
}

TEST(CriticalError, AnInjectedDriveNotReadyGives71AtOnceWithNoPrompt) {
    TestPc t;
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nC.TXT\r\n");
    t.settings.critical_errors.push_back({'C', 0x02});
    t.run_program();
    EXPECT_EQ(t.error(), kErrorNotReady);
    EXPECT_EQ(t.rt().error.location_position, kSiteStartDir);
    // No prompt, no retry: the one call failed and the run ended.
    EXPECT_EQ(t.standard_output(), "");
    EXPECT_EQ(calls_of(t, 0x47), 1);
    EXPECT_EQ(t.pc().dos().last_extended_error(), 83);
}

struct CriticalCase {
    const char* what;
    std::uint8_t code;
    // Calls on drive C that succeed before the failing one: 0 would hit 47h, 1 hits the open of
    // ZUM.CFG, 5 the open of the comment file.
    int after_calls;
    ErrorCode error;
    // A read fault in ZUM.CFG carries the location of the open, not of a field, as the first read
    // belongs to opening the file.
    std::uint16_t site;
};

void PrintTo(const CriticalCase& c, std::ostream* os) { *os << c.what; }

class CriticalOnTheRoad : public ::testing::TestWithParam<CriticalCase> {};

TEST_P(CriticalOnTheRoad, BecomesItsErrorWhereItHappens) {
    const CriticalCase c = GetParam();
    SCOPED_TRACE(c.what);
    TestPc t;
    t.drive_c.write("ZUM.CFG", "C:\\ZIPS\r\nC.TXT\r\n");
    t.drive_c.write("ZIPS/C.TXT", "x");
    t.drive_c.write("ZIPS/A.ZIP", "x");
    t.settings.critical_errors.push_back({'C', c.code, c.after_calls, true});
    t.run_program();
    EXPECT_EQ(t.error(), c.error);
    EXPECT_EQ(t.rt().error.location_position, c.site);
}

// The calls on drive C in order: 47h, open and read of ZUM.CFG (3Dh, 3Fh), 3Bh,
// 4Eh, open and read of the comment file.
INSTANTIATE_TEST_SUITE_P(
    Cases, CriticalOnTheRoad,
    ::testing::Values(CriticalCase{"open of ZUM.CFG", 0x02, 1, kErrorNotReady, kSiteConfigOpen},
                      CriticalCase{"read fault in ZUM.CFG", 0x0B, 2, kErrorMediumFault, kSiteConfigOpen},
                      CriticalCase{"directory change", 0x02, 3, kErrorNotReady, kSiteChangeDir},
                      CriticalCase{"the search", 0x0C, 4, kErrorDeviceFailure, kSiteSearchFirst},
                      CriticalCase{"the comment file", 0x02, 5, kErrorNotReady, kSiteOpenComment}),
    [](const ::testing::TestParamInfo<CriticalCase>& param_info) { return case_name(param_info.param.what); });

TEST(CriticalError, AMountedFolderGoneAwayIsADriveNotReady) {
    TestPc t;
    // Held by pointer so that the folder can be destroyed in the middle of the run, while drive D
    // is current.
    auto gone = std::make_unique<TempFolder>();
    t.settings.drives[3] = gone->path();
    std::string before;
    t.run([&](Runtime& rt) {
        dir_change_drive(rt, value_of(rt, "D"));
        // Shows that D was selected and answered before its folder went, so the error comes from
        // the change to the root after it.
        before = current_dir(rt);
        gone.reset();
        dir_change(rt, value_of(rt, "\\"));
    });
    EXPECT_EQ(before, "D:\\");
    EXPECT_EQ(t.error(), kErrorNotReady);
}

}  // namespace
}  // namespace zum::test
