// The emulated DOS's drives on the host: the 8.3 view, name resolution, the host
// paths the command interpreter asks for, and the mounts taken from the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hostpc/host_environment.h"
#include "hostpc/kernel/short_names.h"
#include "hostpc/shell/program_exec.h"
#include "machine/bytes.h"
#include "tests/support/files_helpers.h"

namespace zum::test {
namespace {

using hostpc::is_dos_name;

TEST(ShortNames, ValidDosNames) {
    struct Case {
        const char* name;
        bool valid;
    };
    for (const Case c :
         {Case{"A.ZIP", true}, Case{"readme.txt", true}, Case{"NOEXT", true}, Case{"12345678.123", true},
          Case{"$~!#%&'(.)-@", true}, Case{"123456789.TXT", false}, Case{"A.ZIPX", false}, Case{"A B.ZIP", false},
          Case{"A.B.C", false}, Case{".PROFILE", false}, Case{"A.", false}, Case{"", false}, Case{"A<B", false},
          Case{"A+B", false}, Case{"A[1]", false}, Case{"T\x01", false}, Case{"\xc3\xa9t\xc3\xa9", false}}) {
        EXPECT_EQ(is_dos_name(c.name), c.valid) << c.name;
    }
}

TEST(ShortNames, AliasesAreStableAndFollowTheHostNamesOrder) {
    TempFolder f;
    for (const char* name : {"Summer Photos 2024.zip", "Summer Photos 2023.zip", "ok.zip", ".config", "a.b.c.txt"}) {
        f.write(name, "x");
    }
    const auto first = hostpc::read_folder_view(f.path(), true);
    const auto again = hostpc::read_folder_view(f.path(), true);
    std::vector<std::string> names;
    for (const auto& e : first.entries) names.push_back(e.host_name + "=" + e.dos_name);
    EXPECT_EQ(names, (std::vector<std::string>{".config=CONFIG~1", "Summer Photos 2023.zip=SUMMER~1.ZIP",
                                               "Summer Photos 2024.zip=SUMMER~2.ZIP", "a.b.c.txt=ABC~1.TXT",
                                               "ok.zip=ok.zip"}));
    ASSERT_EQ(again.entries.size(), first.entries.size());
    for (std::size_t i = 0; i < first.entries.size(); ++i)
        EXPECT_EQ(again.entries[i].dos_name, first.entries[i].dos_name);
    EXPECT_EQ(first.entries[0].attribute & hostpc::kAttrHidden, hostpc::kAttrHidden);
}

TEST(ShortNames, AnAliasNeverTakesANameThatExists) {
    TempFolder f;
    f.write("LONGNA~1.TXT", "x");
    f.write("longname file.txt", "x");
    std::vector<std::string> names;
    for (const auto& e : hostpc::read_folder_view(f.path(), true).entries) names.push_back(e.dos_name);
    EXPECT_EQ(names, (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
}

// An alias holds for the whole run: names that come before it in its family, a
// hidden file made and removed beside it, do not move it; a name that comes later
// gets a number no name had; an alias whose host file has gone names nothing, not
// a file that someone names after it; a name that comes back gets its own again.
TEST(ShortNames, AnAliasNamesItsHostFileUntilTheRunEnds) {
    TempFolder f;
    hostpc::PcSettings settings;
    settings.drives[2] = f.path();
    hostpc::Drives drives(settings);
    const auto dos_names = [&] {
        std::map<std::string, std::string> by_host;
        for (const auto& e : drives.folders().view(f.path(), true).entries) by_host[e.host_name] = e.dos_name;
        return by_host;
    };
    const auto host_of = [&](const std::string& dos_name) {
        const hostpc::Resolved r = drives.resolve(drives.parse("C:\\" + dos_name));
        return r.entry ? r.entry->host_name : std::string("(nothing)");
    };
    for (int n = 1; n <= 5; ++n) f.write("Summer Photos 0" + std::to_string(n) + ".zip", "x");
    const auto first = dos_names();
    EXPECT_EQ(first.at("Summer Photos 01.zip"), "SUMMER~1.ZIP");
    EXPECT_EQ(first.at("Summer Photos 05.zip"), "SUMMER~5.ZIP");

    // Earlier in the family's order: a hidden file and an upload.
    f.write(".Summer Photos 00.zip", "x");
    f.write("Summer Aaa 1.zip", "x");
    const auto second = dos_names();
    for (const auto& [host, dos] : first) EXPECT_EQ(second.at(host), dos) << host;
    EXPECT_EQ(second.at(".Summer Photos 00.zip"), "SUMMER~6.ZIP");
    EXPECT_EQ(second.at("Summer Aaa 1.zip"), "SUMMER~7.ZIP");
    EXPECT_EQ(host_of("SUMMER~3.ZIP"), "Summer Photos 03.zip");

    // Gone, and a file named after its alias: the alias names nothing now.
    std::filesystem::remove(f.path() / "Summer Photos 03.zip");
    f.write("SUMMER~3.ZIP", "x");
    std::filesystem::remove(f.path() / ".Summer Photos 00.zip");
    const auto third = dos_names();
    EXPECT_EQ(third.count("Summer Photos 03.zip"), 0u);
    EXPECT_EQ(third.at("SUMMER~3.ZIP"), "SUMMER~8.ZIP");
    EXPECT_EQ(host_of("SUMMER~3.ZIP"), "(nothing)");
    EXPECT_EQ(host_of("SUMMER~8.ZIP"), "SUMMER~3.ZIP");
    EXPECT_EQ(host_of("SUMMER~4.ZIP"), "Summer Photos 04.zip");

    // Back again under its own.
    f.write(".Summer Photos 00.zip", "x");
    f.write("Summer Photos 03.zip", "x");
    const auto fourth = dos_names();
    EXPECT_EQ(fourth.at(".Summer Photos 00.zip"), "SUMMER~6.ZIP");
    EXPECT_EQ(fourth.at("Summer Photos 03.zip"), "SUMMER~3.ZIP");
    for (const auto& [host, dos] : first) EXPECT_EQ(fourth.at(host), dos) << host;
}

// A name that matches host names differing only in letter case, none of them
// exactly, leads nowhere, and the drives say why, once; an exact match or a DOS
// name leads where it says.
TEST(ShortNames, ANameOfSeveralHostNamesInOtherLetterCasesLeadsNowhere) {
    struct Heard : hostpc::RunListener {
        std::vector<std::string> refusals;
        void pc_refused(const hostpc::PcRefusal& r) override { refusals.push_back(r.words); }
    } heard;
    TempFolder f;
    f.write("uploads/A.ZIP", "x");
    std::filesystem::create_directory(f.path() / "Uploads");
    f.write("OTHER/B.ZIP", "x");
    f.write("Other/B.ZIP", "x");
    hostpc::PcSettings settings;
    settings.drives[2] = f.path();
    hostpc::Drives drives(settings, &heard);
    const auto reached = [&](const char* path) {
        const hostpc::Resolved r = drives.resolve(drives.parse(path));
        return r.entry ? (r.folder / r.entry->host_name).lexically_relative(f.path()).string() : "(nothing)";
    };
    EXPECT_EQ(reached("C:\\UPLOADS\\A.ZIP"), "(nothing)");
    EXPECT_EQ(reached("C:\\UPLOADS\\"), "(nothing)");
    EXPECT_EQ(reached("C:\\uploads\\A.ZIP"), "uploads/A.ZIP");
    EXPECT_EQ(reached("C:\\UPLOAD~2\\A.ZIP"), "uploads/A.ZIP");
    EXPECT_EQ(reached("C:\\OTHER\\B.ZIP"), "OTHER/B.ZIP");
    EXPECT_EQ(reached("C:\\OTHEr\\B.ZIP"), "(nothing)");
    ASSERT_EQ(heard.refusals.size(), 2u) << "once for each name and folder";
    EXPECT_EQ(heard.refusals[0], "the DOS name UPLOADS matches \"Uploads\" and \"uploads\" in " + f.path().string() +
                                     ", which differ only in letter case, and none of them exactly: write UPLOAD~1 "
                                     "or UPLOAD~2 (their DOS names) instead");
}

TEST(HostPath, AliasesAndAnyLetterCaseLeadToTheHostFile) {
    TestPc t;
    t.drive_c.write("Folder With Blanks/Summer Photos 2024.zip", "x");
    t.drive_c.write("comments/Comment.txt", "x");
    std::optional<std::filesystem::path> alias, lower, missing, made, nul, interpreter;
    std::filesystem::path folder;
    t.run([&](Runtime& rt) {
        auto& files = t.pc().dos().files();
        alias = files.host_path("C:\\FOLDER~1\\SUMMER~1.ZIP", hostpc::Existence::required);
        lower = files.host_path("comments\\COMMENT.TXT", hostpc::Existence::required);
        missing = files.host_path("C:\\COMMENTS\\NEW.TXT", hostpc::Existence::required);
        made = files.host_path("C:\\COMMENTS\\NEW.TXT", hostpc::Existence::optional);
        nul = files.host_path("NUL", hostpc::Existence::required);
        interpreter = files.host_path("Z:\\COMMAND.COM", hostpc::Existence::required);
        dir_change(rt, value_of(rt, "FOLDER~1"));
        folder = files.current_host_folder();
    });
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(alias, t.drive_c.path() / "Folder With Blanks" / "Summer Photos 2024.zip");
    EXPECT_EQ(lower, t.drive_c.path() / "comments" / "Comment.txt");
    EXPECT_FALSE(missing);
    EXPECT_EQ(made, t.drive_c.path() / "comments" / "NEW.TXT");
    EXPECT_EQ(nul, std::filesystem::path("/dev/null"));
    EXPECT_FALSE(interpreter);
    EXPECT_EQ(folder, t.drive_c.path() / "Folder With Blanks");
}

// The real path the interpreter hands a program is the host's own realpath, whether
// it is made from the drive's resolved folder (no link on the way) or asked of the
// host (a link inside the drive), and the drive's folder is named through a link.
TEST(RealHostPath, IsWhatTheHostResolvesTheFileTo) {
    TestPc t;
    t.drive_c.write("ZIPS/A.ZIP", "x");
    t.drive_c.write("Folder With Blanks/Summer Photos 2024.zip", "x");
    std::filesystem::create_directory_symlink("ZIPS", t.drive_c.path() / "INNER");
    std::filesystem::create_symlink("A.ZIP", t.drive_c.path() / "ZIPS" / "NEAR.ZIP");
    TempFolder elsewhere;
    const auto link = elsewhere.path() / "drive-link";
    std::filesystem::create_directory_symlink(t.drive_c.path(), link);
    t.settings.drives[2] = link;
    const char* const paths[] = {"C:\\ZIPS\\A.ZIP",    "zips\\a.zip", "C:\\FOLDER~1\\SUMMER~1.ZIP", "C:\\INNER\\A.ZIP",
                                 "C:\\ZIPS\\NEAR.ZIP", "C:\\ZIPS\\",  "C:\\ZIPS\\..\\ZIPS\\A.ZIP"};
    std::vector<std::optional<std::filesystem::path>> real, reached, host;
    std::optional<std::filesystem::path> nul;
    bool missing_found = true;
    t.run([&](Runtime&) {
        auto& files = t.pc().dos().files();
        for (const char* path : paths) {
            const auto file = files.host_file(path);
            real.push_back(file ? std::optional(file->real) : std::nullopt);
            reached.push_back(file ? std::optional(file->host) : std::nullopt);
            host.push_back(files.host_path(path, hostpc::Existence::required));
        }
        missing_found = files.host_file("C:\\ZIPS\\B.ZIP").has_value();
        const auto device = files.host_file("NUL");
        nul = device ? std::optional(device->real) : std::nullopt;
    });
    EXPECT_EQ(t.error(), 0);
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        ASSERT_TRUE(host[i]) << paths[i];
        EXPECT_EQ(real[i], std::filesystem::canonical(*host[i])) << paths[i];
        EXPECT_EQ(reached[i], host[i]) << paths[i];
    }
    EXPECT_EQ(real[0], std::filesystem::canonical(t.drive_c.path()) / "ZIPS" / "A.ZIP");
    EXPECT_FALSE(missing_found);
    EXPECT_EQ(nul, std::filesystem::path("/dev/null"));
}

TEST(HostEnvironment, TheStartFolderInsideAMountGivesItsDriveAndAliasPath) {
    TempFolder d;
    std::filesystem::create_directories(d.path() / "My Archives" / "old");
    const std::string mount = "ZUM_DRIVE_D=" + d.path().string();
    std::vector<char*> env = {const_cast<char*>(mount.c_str()), nullptr};
    const auto s = hostpc::settings_from_host(env.data(), d.path() / "My Archives" / "old", "/nowhere");
    EXPECT_EQ(s.start_drive, 'D');
    EXPECT_EQ(s.start_directory, "MYARCH~1\\old");
    ASSERT_TRUE(s.drives[3]);
    ASSERT_TRUE(s.drives[2]);  // drive C is the start folder still

    TestPc t;
    t.settings.drives[3] = s.drives[3];
    t.settings.start_drive = s.start_drive;
    t.settings.start_directory = s.start_directory;
    std::string here;
    t.run([&](Runtime& rt) { here = current_dir(rt); });
    EXPECT_EQ(here, "D:\\MYARCH~1\\old");
}

// What the interpreter will run is fixed at start: a COMSPEC relative to a current
// directory becomes a full DOS path from the start directory (the archive folder
// is current when the program runs it), and a relative folder of PATH becomes the
// start folder's. Started in D:\MYARCH~1\old.
TEST(HostEnvironment, RelativeComspecAndPathFoldersAreTakenFromWhereZumStarts) {
    TempFolder d;
    std::filesystem::create_directories(d.path() / "My Archives" / "old");
    const std::filesystem::path start = d.path() / "My Archives" / "old";
    const std::pair<const char*, const char*> rows[] = {
        {"SHELL.EXE", "D:\\MYARCH~1\\old\\SHELL.EXE"},   {"BIN\\SHELL.EXE", "D:\\MYARCH~1\\old\\BIN\\SHELL.EXE"},
        {"D:SHELL.EXE", "D:\\MYARCH~1\\old\\SHELL.EXE"}, {"c:shell.exe", "C:\\shell.exe"},
        {"\\BIN\\SHELL.EXE", "D:\\BIN\\SHELL.EXE"},      {"C:\\BIN\\SHELL.EXE", "C:\\BIN\\SHELL.EXE"},
        {"Z:\\COMMAND.COM", "Z:\\COMMAND.COM"},          {"/bin/sh", "/bin/sh"},
    };
    for (const auto& [comspec, full] : rows) {
        const std::string mount = "ZUM_DRIVE_D=" + d.path().string();
        const std::string interpreter = std::string("COMSPEC=") + comspec;
        const std::string path = "PATH=.:bin:/usr/bin:../tools";
        std::vector<char*> env = {const_cast<char*>(mount.c_str()), const_cast<char*>(interpreter.c_str()),
                                  const_cast<char*>(path.c_str()), nullptr};
        const auto s = hostpc::settings_from_host(env.data(), start, "/nowhere");
        const std::string expected = std::string("COMSPEC=") + full;
        EXPECT_EQ(std::count(s.environment.begin(), s.environment.end(), expected), 1) << comspec;
        const std::vector<std::filesystem::path> folders = {start / "", start / "bin", "/usr/bin",
                                                            d.path() / "My Archives" / "tools"};
        EXPECT_EQ(s.path_folders, folders);
    }
}

TEST(DosHandles, StandardHandlesThenTheLowestFreeAndFour) {
    TestPc t;
    t.drive_c.write("A.TXT", "x");
    std::vector<std::uint16_t> handles;
    std::uint16_t refused = 0;
    t.run([&](Runtime& rt) {
        std::memcpy(rt.scratch.bytes, "A.TXT", 6);
        const FarPtr name = rt.pc->far_address(rt.scratch.bytes);
        for (;;) {
            Regs r{};
            r.ax = 0x3D00;
            r.ds = name.seg;
            r.dx = name.off;
            rt.pc->int86(0x21, r);
            if (r.carry) {
                refused = r.ax;
                break;
            }
            handles.push_back(r.ax);
        }
    });
    ASSERT_EQ(handles.size(), 15u);
    EXPECT_EQ(handles.front(), 5);
    EXPECT_EQ(handles.back(), 19);
    EXPECT_EQ(refused, 4);
}

// A string the program hands to DOS that runs to the end of the PC's memory ends
// there: function 09h writes what there is, a path is looked up as it stands, and a
// command tail whose count passes the end is cut there.
TEST(DosStrings, AStringThatRunsOffTheTopOfMemoryEndsThere) {
    TestPc t;
    t.settings.record_commands = true;
    const FarPtr last_bytes{0xFFFF, 0xFFF0};  // the 32 bytes below the end of memory
    Regs text{}, open{}, exec{};
    std::string read, written;
    t.run([&](Runtime& rt) {
        std::memset(t.pc().memory(last_bytes), 'A', 32);
        read = t.pc().ram().read_string(last_bytes, 0x10000, '$');
        const std::size_t before = t.pc().dos().standard_output().size();
        text.ax = 0x0900;
        text.ds = last_bytes.seg;
        text.dx = last_bytes.off;
        rt.pc->int86(0x21, text);
        written = t.pc().dos().standard_output().substr(before);
        open.ax = 0x3D00;
        open.ds = last_bytes.seg;
        open.dx = last_bytes.off;
        rt.pc->int86(0x21, open);
        // Z:\COMMAND.COM with the tail at the top of memory: its count byte, 41h,
        // says 65 bytes where 31 are left. The block first leaves room for a child.
        Regs shrink{};
        shrink.ax = 0x4A00;
        shrink.es = t.pc().dos().block_seg();
        shrink.bx = static_cast<std::uint16_t>(t.pc().dos().block_paragraphs() - hostpc::ProgramExec::kChildParagraphs);
        rt.pc->int86(0x21, shrink);
        std::memcpy(rt.scratch.bytes, "Z:\\COMMAND.COM", 15);
        std::uint8_t* block = rt.scratch.bytes + 16;
        std::memset(block, 0, 14);
        write_le16(block + 2, last_bytes.off);
        write_le16(block + 4, last_bytes.seg);
        const FarPtr path = rt.pc->far_address(rt.scratch.bytes);
        const FarPtr parameters = rt.pc->far_address(block);
        exec.ax = 0x4B00;
        exec.ds = path.seg;
        exec.dx = path.off;
        exec.es = parameters.seg;
        exec.bx = parameters.off;
        rt.pc->int86(0x21, exec);
    });
    EXPECT_EQ(read, std::string(32, 'A'));
    EXPECT_EQ(written, std::string(32, 'A'));
    EXPECT_TRUE(open.carry);
    EXPECT_EQ(open.ax, 2);
    EXPECT_FALSE(exec.carry);
    EXPECT_EQ(t.pc().exec().recorded_tails(), std::vector<std::string>{std::string(32, 'A')});
}

// An input the fuzz target of the 8.3 names found a fault with, replayed.
// A host file named like a DOS device cannot be reached under its own name, since
// DOS finds the device in every folder first: the 8.3 view gives it an alias that
// leads back to the file.
TEST(FuzzRegression, FilesNamedLikeDevicesGetAnAliasThatLeadsBackToThem) {
    const std::vector<std::string> names = {"con", "NUL.ZIP", "aux.txt", "Prn", "lpt1", "COM4.ZIP", "con.tar"};
    TempFolder folder;
    for (const auto& name : names) folder.write(name, name);
    const hostpc::FolderView view = hostpc::read_folder_view(folder.path(), true);
    hostpc::PcSettings settings;
    settings.drives[2] = folder.path();
    hostpc::Drives drives(settings);
    ASSERT_EQ(view.entries.size(), names.size());
    for (const auto& e : view.entries) {
        SCOPED_TRACE(e.host_name);
        EXPECT_EQ(hostpc::Drives::device_of(e.dos_name), hostpc::DosDevice::none) << e.dos_name;
        const hostpc::Resolved r = drives.resolve(drives.parse("C:\\" + e.dos_name));
        ASSERT_TRUE(r.entry.has_value());
        EXPECT_EQ(r.entry->host_name, e.host_name);
    }
}

}  // namespace
}  // namespace zum::test
