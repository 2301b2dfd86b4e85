// The current drive and directory, read and changed through DOS.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_names.h"
#include "tests/support/files_helpers.h"

namespace zum::test {
namespace {

// Feeds 300 characters in which byte 0 is a blank and byte 1 is above ASCII. Both come back
// unchanged, so the expected name is those two bytes plus 253 capital A's, 255 in all.
TEST(DosName, CutsAt255UpperCasesAToZOnlyAndTrimsNothing) {
    TestPc t;
    std::string long_name(300, 'a');
    long_name[0] = ' ';
    long_name[1] = static_cast<char>(0x84);  // a with diaeresis in code page 437
    std::string copied;
    DosName name{};
    DosName wild{};
    t.run([&](Runtime& rt) {
        name = dos_name_from_str(rt, value_of(rt, long_name));
        // The converted name is read out of rt.scratch, so it is copied before the second
        // conversion can reuse that buffer. 256 bytes are taken to include the terminating NUL at
        // index 255.
        copied.assign(reinterpret_cast<const char*>(rt.scratch.bytes), 256);
        wild = dos_name_from_str(rt, value_of(rt, "dir\\a?c"));
    });
    EXPECT_EQ(name.length, 255);
    EXPECT_FALSE(name.wildcard);
    EXPECT_EQ(copied.substr(0, 255), " \x84" + std::string(253, 'A'));
    EXPECT_EQ(copied[255], '\0');
    EXPECT_EQ(wild.length, 7);
    EXPECT_TRUE(wild.wildcard);
}

// OLD is given without a leading backslash, so the second change is relative to ZIPS and only
// works after the first. The drive argument is accepted in lower case, and the answer still begins
// with a capital C.
TEST(DirCurrent, RootHasItsBackslashAndASubdirectoryNone) {
    TestPc t;
    std::filesystem::create_directories(t.drive_c.path() / "ZIPS" / "OLD");
    std::string root, one, two, lower;
    t.run([&](Runtime& rt) {
        root = current_dir(rt);
        dir_change(rt, value_of(rt, "zips"));
        one = current_dir(rt);
        dir_change(rt, value_of(rt, "OLD"));
        two = current_dir(rt);
        lower = take(rt, dir_current(rt, value_of(rt, "c")));
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(root, "C:\\");
    EXPECT_EQ(one, "C:\\ZIPS");
    EXPECT_EQ(two, "C:\\ZIPS\\OLD");
    EXPECT_EQ(lower, "C:\\ZIPS\\OLD");
}

// The lookup ignores case, but the reported path carries the host folder's own spelling: asking
// for \ZIPS yields C:\zips.
TEST(DirCurrent, AHostFolderInLowerCaseIsReportedAsDosKeepsIt) {
    TestPc t;
    std::filesystem::create_directories(t.drive_c.path() / "zips");
    std::string here;
    t.run([&](Runtime& rt) {
        dir_change(rt, value_of(rt, "\\ZIPS"));
        here = current_dir(rt);
    });
    EXPECT_EQ(here, "C:\\zips");
}

TEST(DirCurrent, ADriveThatDoesNotExistRaises68) {
    TestPc t;
    t.run([&](Runtime& rt) { take(rt, dir_current(rt, value_of(rt, "Q"))); });
    EXPECT_EQ(t.error(), kErrorNoSuchDrive);
}

TEST(DirChange, WhatDirCurrentGaveLeadsBackThereTheRootIncluded) {
    TestPc t;
    std::filesystem::create_directories(t.drive_c.path() / "A" / "B");
    std::string back_in_sub, back_at_root;
    t.run([&](Runtime& rt) {
        StrVar start{};
        str_assign(rt, start, dir_current(rt, str_empty()));
        StrVar sub{};
        dir_change(rt, value_of(rt, "A\\B"));
        str_assign(rt, sub, dir_current(rt, str_empty()));
        dir_change(rt, value_of(rt, "\\"));
        dir_change(rt, str_var(sub));
        back_in_sub = current_dir(rt);
        dir_change(rt, str_var(start));
        back_at_root = current_dir(rt);
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(back_in_sub, "C:\\A\\B");
    EXPECT_EQ(back_at_root, "C:\\");
}

TEST(DirChange, APathOfMoreThan255CharactersIsCutBeforeDosSeesIt) {
    TestPc t;
    std::filesystem::create_directories(t.drive_c.path() / "ZIPS");
    // 255 characters that lead to ZIPS, then a component that does not exist.
    std::string path = "C:\\ZIPS";
    while (path.size() < 255) path += "\\.";
    // The seven characters of C:\ZIPS plus 124 repetitions of the two-character \. give exactly
    // 255. Each \. stays in the same directory, so the cut path still means ZIPS, while one
    // character more or less would move the cut into the wrong place.
    ASSERT_EQ(path.size(), 255u);
    std::string here;
    t.run([&](Runtime& rt) {
        dir_change(rt, value_of(rt, path + "\\NOPE"));
        here = current_dir(rt);
    });
    // Error 0 is the proof of the cut: had \NOPE been passed on, the change would have failed.
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(here, "C:\\ZIPS");
}

// reaches_dos separates paths refused by the runtime itself from those that DOS function 3Bh is
// asked about and rejects.
struct ChangeCase {
    const char* path;
    ErrorCode error;
    bool reaches_dos;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class DirChangeRefusal : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(DirChangeRefusal, LeavesTheDirectoryAsItWas) {
    const ChangeCase c = GetParam();
    TestPc t;
    std::filesystem::create_directories(t.drive_c.path() / "ZIPS");
    // An existing file is needed so that the FILE.TXT case tests a name that is found but is no
    // directory.
    t.drive_c.write("FILE.TXT", "x");
    t.run([&](Runtime& rt) { dir_change(rt, value_of(rt, c.path)); });
    EXPECT_EQ(t.error(), c.error) << c.path;
    EXPECT_EQ(calls_of(t, 0x3B), c.reaches_dos ? 1 : 0);
    // Drives count from A as 0, so 2 is C. The state is read from the emulated DOS directly, not
    // through dir_current, so a fault there cannot hide a change.
    EXPECT_EQ(t.pc().dos().files().drives().current_directory(2), "");
}

// Wildcards are stopped before DOS, the other paths after one call. Q:\ZIPS gives path not found
// here, whereas dir_current for drive Q raises kErrorNoSuchDrive. The .. case fails because the
// run starts in the root, which has no parent.
INSTANTIATE_TEST_SUITE_P(
    Paths, DirChangeRefusal,
    ::testing::Values(ChangeCase{"ZIP*", kErrorPathNotFound, false}, ChangeCase{"Z?PS", kErrorPathNotFound, false},
                      ChangeCase{"NOPE", kErrorPathNotFound, true},
                      ChangeCase{"C:\\NOPE\\ZIPS", kErrorPathNotFound, true},
                      ChangeCase{"FILE.TXT", kErrorPathNotFound, true}, ChangeCase{"", kErrorPathNotFound, true},
                      ChangeCase{"Q:\\ZIPS", kErrorPathNotFound, true}, ChangeCase{"..", kErrorPathNotFound, true}),
    [](const ::testing::TestParamInfo<ChangeCase>& param_info) { return value_name(param_info.param.path); });

// Mounts a second folder as D (index 3). Changing to D:\FILES leaves C as the current drive, which
// is why D has to be asked for by letter afterwards.
TEST(DirChange, APathWithADriveSetsThatDrivesDirectoryOnly) {
    TestPc t;
    TempFolder d;
    t.settings.drives[3] = d.path();
    std::filesystem::create_directories(d.path() / "FILES");
    std::string on_c, on_d;
    t.run([&](Runtime& rt) {
        dir_change(rt, value_of(rt, "D:\\FILES"));
        on_c = current_dir(rt);
        on_d = take(rt, dir_current(rt, value_of(rt, "d")));
    });
    EXPECT_EQ(on_c, "C:\\");
    EXPECT_EQ(on_d, "D:\\FILES");
}

// drive_after is the letter of the current drive once the call is over; it stays C whenever the
// selection has no effect.
struct DriveCase {
    const char* value;
    ErrorCode error;
    char drive_after;
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }

class DirChangeDrive : public ::testing::TestWithParam<DriveCase> {};

TEST_P(DirChangeDrive, SelectsByTheFirstCharacterAlone) {
    const DriveCase c = GetParam();
    TestPc t;
    TempFolder d;
    t.settings.drives[3] = d.path();
    t.run([&](Runtime& rt) { dir_change_drive(rt, value_of(rt, c.value)); });
    EXPECT_EQ(t.error(), c.error) << c.value;
    // Function 0Eh is called once even for values that end in an error, such as F or 1. Only a
    // value whose first byte is NUL is turned away without a call.
    EXPECT_EQ(calls_of(t, 0x0E), c.value[0] == 0 ? 0 : 1);
    EXPECT_EQ('A' + t.pc().dos().files().drives().current(), c.drive_after) << c.value;
}

// Only the first character counts: dir selects D, and ZIPS fails because Z lies beyond the last
// logical drive, not because of the rest of the word.
INSTANTIATE_TEST_SUITE_P(
    Values, DirChangeDrive,
    ::testing::Values(DriveCase{"D", 0, 'D'}, DriveCase{"d", 0, 'D'}, DriveCase{"D:\\FILES", 0, 'D'},
                      DriveCase{"dir", 0, 'D'}, DriveCase{"C:\\", 0, 'C'},
                      // within the five logical drives, but not mounted: nothing changes, no error
                      DriveCase{"A", 0, 'C'}, DriveCase{"E", 0, 'C'},
                      // beyond the logical drives, or no letter at all
                      DriveCase{"F", kErrorArgument, 'C'}, DriveCase{"ZIPS", kErrorArgument, 'C'},
                      DriveCase{"\\ZIPS", kErrorArgument, 'C'}, DriveCase{"1", kErrorArgument, 'C'},
                      DriveCase{"@", kErrorArgument, 'C'}, DriveCase{"", kErrorArgument, 'C'}),
    [](const ::testing::TestParamInfo<DriveCase>& param_info) { return value_name(param_info.param.value); });

TEST(DirChangeDrive, TheCountGrowsToTheHighestMountedLetter) {
    TestPc t;
    TempFolder g;
    // Index 6 is G, so there are now seven logical drives. F, an error with five drives, becomes a
    // silent no-op, and H is the first letter that raises.
    t.settings.drives[6] = g.path();
    char after = 0;
    t.run([&](Runtime& rt) {
        dir_change_drive(rt, value_of(rt, "F"));  // within A to G now, not mounted
        dir_change_drive(rt, value_of(rt, "g"));
        after = static_cast<char>('A' + t.pc().dos().files().drives().current());
        dir_change_drive(rt, value_of(rt, "H"));
    });
    EXPECT_EQ(after, 'G');
    EXPECT_EQ(t.error(), kErrorArgument);
}

TEST(DirMakeRemove, MakeAndRemoveAFolderOnTheHost) {
    TestPc t;
    bool made = false;
    t.run([&](Runtime& rt) {
        dir_make(rt, value_of(rt, "new"));
        // Looked up inside the run because the folder is gone again by its end. The name was given
        // as new, yet the host folder is NEW.
        made = std::filesystem::is_directory(t.drive_c.path() / "NEW");
        dir_remove(rt, value_of(rt, "NEW"));
        // Removing the folder a second time is deliberate: it no longer exists, and this call is
        // the source of the error expected below.
        dir_remove(rt, value_of(rt, "NEW"));
    });
    EXPECT_TRUE(made);
    EXPECT_FALSE(std::filesystem::exists(t.drive_c.path() / "NEW"));
    EXPECT_EQ(t.error(), kErrorPathNotFound);
}

TEST(DirMakeRemove, AWildcardRaises76BeforeDos) {
    TestPc t;
    t.run([&](Runtime& rt) { dir_make(rt, value_of(rt, "N*W")); });
    EXPECT_EQ(t.error(), kErrorPathNotFound);
    // Function 39h makes a directory; a count of zero shows that the refusal came before DOS was
    // asked.
    EXPECT_EQ(calls_of(t, 0x39), 0);
}

}  // namespace
}  // namespace zum::test
