// The hostile runs' sandbox, and their one table of cases: the built zum over a
// folder that other people fill (an upload folder), tried as an attacker and as an
// unlucky user would: programs planted where the interpreter looks, links that
// lead out of the drive, too few file descriptors, a log that goes away, folders
// the host will not list, a start folder on no drive, comment paths the
// interpreter could read otherwise than DOS, a crowded environment and hidden
// files. Each case has its setting and what it gives: the error reported, the
// message on the console, which archives are stamped.
#include "tests/program/hostile_runs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/ordinary_user.h"
#include "tests/support/case_names.h"
#include "tests/support/host_command.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_archives.h"

namespace zum::test::hostile {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kProgramMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;

}  // namespace

bool running_as_root() { return ::geteuid() == 0; }

// A ZIP archive with one member and a comment, made by Python's zipfile.
void make_archive(const fs::path& archive, const std::string& comment) {
    ASSERT_TRUE(make_zip_archive_with_comment(archive, comment)) << archive;
}

// A script that, if it ever runs, leaves the marker behind.
void plant_program(const fs::path& file, const fs::path& marker) {
    std::ofstream(file) << "#!/bin/sh\necho \"$0 $*\" >> " << shell_quote(marker.string()) << "\n";
    fs::permissions(file, kProgramMode);
}

void chown_tree(const fs::path& top, uid_t uid) {
    ASSERT_EQ(::lchown(top.c_str(), uid, uid), 0);
    for (const auto& e : fs::recursive_directory_iterator(top)) ASSERT_EQ(::lchown(e.path().c_str(), uid, uid), 0);
}

// Every entry below top, by its path: a file's bytes, a link's target, or the kind
// of what it is; a folder that cannot be listed as such.
std::map<std::string, std::string> tree_of(const fs::path& top) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& p = it->path();
        const auto status = fs::symlink_status(p);
        std::string what;
        if (fs::is_symlink(status)) {
            what = "link to " + fs::read_symlink(p).string();
        } else if (fs::is_regular_file(status)) {
            what = read_host_file(p);
        } else if (fs::is_directory(status)) {
            what = "<folder>";
        } else {
            what = "<special>";
        }
        entries[fs::relative(p, top).string()] = what;
    }
    return entries;
}

Sandbox::Sandbox(int depth) {
    fs::permissions(top.path(), kProgramMode);
    start = top.path();
    for (int i = 0; i < depth; ++i) start /= std::string(250, 'd');
    start /= "start";
    zips = start / "ZIPS";
    outside = top.path() / "outside";
    tools = top.path() / "tools";
    marker = top.path() / "MARKER";
    ran = top.path() / "RAN";
    fs::create_directories(zips);
    fs::create_directories(outside);
    fs::create_directories(tools);
    for (fs::path p = start; p != top.path(); p = p.parent_path()) fs::permissions(p, kProgramMode);
    fs::permissions(zips, kProgramMode);
    config("C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    std::ofstream(start / "COMMENT.TXT", std::ios::binary) << kNewComment;
    for (const char* name : {"A.ZIP", "B.ZIP"}) add_archive(zips / name);
    make_archive(outside / "SECRET.ZIP");
    std::ofstream(outside / "SECRET.TXT") << "secret\r\n";
}

Outcome run_zum(const Sandbox& box, const Start& how) {
    const fs::path rc = box.top.path() / "rc.txt";
    std::string zum = shell_quote(how.program.string());
    if (!how.launcher.empty()) zum = how.launcher + " " + zum;
    if (how.as_nobody) zum = "setpriv --reuid=65534 --regid=65534 --clear-groups " + zum;
    // zum gets the three standard descriptors and none that the test inherited, so
    // that a descriptor limit leaves it exactly the room the case means.
    std::string line = "( exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; " + (how.before.empty() ? "" : how.before + "; ") +
                       "exec " + zum + (how.log_file.empty() ? "" : " > " + shell_quote(how.log_file.string())) +
                       " ); echo $? > " + shell_quote(rc.string());
    if (!how.background.empty())
        line = how.background + " & beside=$!; " + line + "; kill $beside; wait $beside 2> /dev/null";
    if (how.log_to_head) line = "{ " + line + "; } | head -c 10";
    if (!how.log_reader.empty()) line = "{ " + line + "; } | " + how.log_reader;
    std::map<std::string, std::string> environment = how.environment;
    environment["PATH"] = how.path;
    const HostCommandResult run = run_host_command({.argv = shell_line(line),
                                                    .folder = how.folder.empty() ? box.start : how.folder,
                                                    .environment = environment,
                                                    .inherit_environment = false});
    Outcome out;
    out.log = run.output;
    if (fs::is_regular_file(how.log_file)) out.log = read_host_file(how.log_file);
    out.errors = run.errors;
    const std::string code = read_host_file(rc);
    if (!code.empty()) out.exit_code = std::stoi(code);
    return out;
}

std::string error_of(const std::string& log) {
    const std::size_t at = log.find("Error ");
    if (at == std::string::npos) return "";
    const std::size_t end = log.find_first_of(" \r\n", at + 6);
    return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

namespace {

// An archiver of the user's own: notes that it ran, then hands over to the stand-in.
void own_archiver(const fs::path& file, const fs::path& ran, const std::string& before_handing_over = "") {
    std::ofstream(file) << "#!/bin/sh\necho run >> " << shell_quote(ran.string()) << "\n"
                        << before_handing_over << "exec " << shell_quote(ZUM_ARCHIVER_PATH) << " \"$@\"\n";
    fs::permissions(file, kProgramMode);
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void user_archiver_on_path(Sandbox& box, Start& how, const std::string& before_handing_over = "") {
    own_archiver(box.tools / "PKZIP.EXE", box.ran, before_handing_over);
    how.path = box.tools.string() + ":" + how.path;
}

// A program planted by an uploader: the archive folder is made one that anyone
// may write (mode 1777, as an upload folder), and the program, at `relative` below
// it, leaves the marker if it ever runs.
void plant_in_upload_folder(Sandbox& box, const std::string& relative) {
    const fs::path file = box.zips / relative;
    fs::create_directories(file.parent_path());
    plant_program(file, box.marker);
    fs::permissions(box.zips, fs::perms::all | fs::perms::sticky_bit);
}

void ran_twice(const Sandbox& box, const Outcome&) { EXPECT_EQ(read_host_file(box.ran), "run\nrun\n"); }

// A comment file below start/ whose folder the host can still name but whose own
// host path passes the host's limit (PATH_MAX, 4,096 bytes with its zero), while
// its DOS path, through the aliases, stays short: `levels` folders of 250 letters,
// then one whose name brings the folder's path to 4,090 bytes, made with mkdirat
// since the host cannot name all of them whole.
void make_deep_comment(const fs::path& start, int levels) {
    int at = ::open(start.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    std::vector<std::string> names(static_cast<std::size_t>(levels), std::string(250, 'a'));
    const long last = 4090 - static_cast<long>(start.string().size()) - 251L * levels - 1;
    ASSERT_GT(last, 0);
    ASSERT_LE(last, 255);
    names.push_back(std::string(static_cast<std::size_t>(last), 'b'));
    for (const auto& name : names) {
        ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
        const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(at);
        ASSERT_GE(next, 0);
        at = next;
    }
    const int file = ::openat(at, "COMMENT.TXT", O_WRONLY | O_CREAT, 0644);
    ::close(at);
    ASSERT_GE(file, 0);
    const auto length = static_cast<ssize_t>(std::strlen(kNewComment));
    EXPECT_EQ(::write(file, kNewComment, static_cast<std::size_t>(length)), length);
    ::close(file);
}

std::string deep_alias_path(int levels) {
    std::string path = "C:";
    for (int i = 0; i < levels; ++i) path += "\\AAAAAA~1";
    return path + "\\BBBBBB~1\\COMMENT.TXT";
}

// Folders of 250 letters below top, each made from the one before it since the
// host cannot name the last of them whole; removed by rm, which goes down by
// descriptors as well.
constexpr int kDeepFolders = 17;  // about 4,270 bytes below top

void make_deep_folder(const fs::path& top, int levels) {
    int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    const std::string name(250, 'd');
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
        const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(at);
        ASSERT_GE(next, 0);
        at = next;
    }
    ::close(at);
}

// A launcher that changes into the deepest of those folders a step at a time (a
// shell's cd takes the whole path) and then execs its arguments.
std::string deep_folder_launcher(const fs::path& top, int levels) {
    const std::string script =
        "import os, sys\n"
        "os.chdir(sys.argv[1])\n"
        "for _ in range(int(sys.argv[2])): os.chdir('d' * 250)\n"
        "os.execv(sys.argv[3], sys.argv[3:])\n";
    return "python3 -c " + shell_quote(script) + " " + shell_quote(top.string()) + " " + std::to_string(levels);
}

void remove_deep_folder(const fs::path& top) {
    EXPECT_EQ(run_host_command({.argv = {"rm", "-rf", (top / std::string(250, 'd')).string()}}).exit_code, 0);
}

// A folder inside one that only root may enter (mode 700), with ZIPS below it
// holding an archive: what an ordinary user may name but never reach.
fs::path closed_folder(Sandbox& box) {
    const fs::path closed = box.top.path() / "closed";
    fs::create_directories(closed / "inner" / "ZIPS");
    make_archive(closed / "inner" / "ZIPS" / "C.ZIP");
    fs::permissions(closed, fs::perms::owner_all);
    return closed / "inner";
}

constexpr int kDeepStart = 12;   // 12 folders of 250 letters: about 3,000 bytes above start/
constexpr int kDeepComment = 4;  // 4 more, and one to bring the path to the host's limit

const std::vector<HostileCase>& hostile_cases() {
    static const std::vector<HostileCase> cases = {
        // Only the archiver the user chose runs.
        {.what = "a link to xz named pkzip.exe in the archive folder is passed over",
         .setup = [](Sandbox& box, Start&) { fs::create_symlink("/usr/bin/xz", box.zips / "pkzip.exe"); },
         .stamped = {"A.ZIP", "B.ZIP"},
         .check =
             [](const Sandbox& box, const Outcome&) {
                 EXPECT_FALSE(fs::exists(box.zips / "A.ZIP.xz"));
                 EXPECT_FALSE(fs::exists(box.zips / "B.ZIP.xz"));
             }},
        {.what = "a PKZIP.COM that links to the user's own archiver is passed over",
         .setup =
             [](Sandbox& box, Start&) {
                 own_archiver(box.tools / "mine", box.ran);
                 fs::create_symlink(box.tools / "mine", box.zips / "PKZIP.COM");
             },
         .stamped = {"A.ZIP", "B.ZIP"},
         .archiver_runs = false},
        {.what = "a PKZIP.EXE planted in a world-writable archive folder never runs",
         .setup =
             [](Sandbox& box, Start&) {
                 plant_program(box.zips / "PKZIP.EXE", box.marker);
                 fs::permissions(box.zips, fs::perms::all | fs::perms::sticky_bit);
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "a PKZIP.EXE planted in a group-writable archive folder never runs",
         .setup =
             [](Sandbox& box, Start&) {
                 plant_program(box.zips / "PKZIP.EXE", box.marker);
                 fs::permissions(box.zips, fs::perms::group_write, fs::perm_options::add);
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "a PKZIP.EXE of another owner in the archive folder never runs",
         .setup =
             [](Sandbox& box, Start&) {
                 plant_program(box.zips / "PKZIP.EXE", box.marker);
                 ASSERT_EQ(::lchown((box.zips / "PKZIP.EXE").c_str(), kNobody, kNobody), 0);
             },
         .stamped = {"A.ZIP", "B.ZIP"},
         .needs_root = true},
        {.what = "a PKZIP.EXE that others may write never runs",
         .setup =
             [](Sandbox& box, Start&) {
                 plant_program(box.zips / "PKZIP.EXE", box.marker);
                 fs::permissions(box.zips / "PKZIP.EXE", fs::perms::others_write, fs::perm_options::add);
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "a PKZIP.EXE in a world-writable folder of PATH never runs",
         .setup =
             [](Sandbox& box, Start& how) {
                 plant_program(box.tools / "PKZIP.EXE", box.marker);
                 fs::permissions(box.tools, fs::perms::all);
                 how.path = box.tools.string() + ":" + how.path;
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "the user's own PKZIP.EXE in the archive folder runs first, as DOS searches",
         .setup = [](Sandbox& box, Start&) { own_archiver(box.zips / "PKZIP.EXE", box.ran); },
         .stamped = {"A.ZIP", "B.ZIP"},
         .check = ran_twice},
        {.what = "the user's own pkzip.exe on PATH runs before the stand-in beside zum",
         .setup =
             [](Sandbox& box, Start& how) {
                 own_archiver(box.tools / "pkzip.exe", box.ran);
                 how.path = box.tools.string() + ":" + how.path;
             },
         .stamped = {"A.ZIP", "B.ZIP"},
         .check = ran_twice},
        {.what = "as an ordinary user, the user's own PKZIP.EXE in their archive folder runs",
         .setup =
             [](Sandbox& box, Start& how) {
                 own_archiver(box.zips / "PKZIP.EXE", box.ran);
                 std::ofstream(box.ran).flush();
                 chown_tree(box.start, kNobody);
                 ASSERT_EQ(::chown(box.ran.c_str(), kNobody, kNobody), 0);
                 how.as_nobody = true;
             },
         .stamped = {"A.ZIP", "B.ZIP"},
         .check = ran_twice,
         .needs_root = true},

        // What is checked is what runs: a relative folder of PATH or a relative
        // COMSPEC is the start folder's, never the archive folder's, and a folder
        // whose parent others may write (and so swap it) is passed over.
        {.what = "with . on PATH, a PKZIP.EXE planted in the archive folder never runs, the start folder's does",
         .setup =
             [](Sandbox& box, Start& how) {
                 own_archiver(box.start / "PKZIP.EXE", box.ran);
                 plant_in_upload_folder(box, "PKZIP.EXE");
                 how.path = ".:/usr/bin:/bin";
             },
         .stamped = {"A.ZIP", "B.ZIP"},
         .check = ran_twice},
        {.what = "with a relative folder on PATH, the one below the archive folder never runs, the start folder's does",
         .setup =
             [](Sandbox& box, Start& how) {
                 fs::create_directories(box.start / "bin");
                 own_archiver(box.start / "bin" / "PKZIP.EXE", box.ran);
                 plant_in_upload_folder(box, "bin/PKZIP.EXE");
                 how.path = "bin:/usr/bin:/bin";
             },
         .stamped = {"A.ZIP", "B.ZIP"},
         .check = ran_twice},
        {.what = "a relative COMSPEC names the start folder's interpreter, never one planted in the archive folder",
         .setup =
             [](Sandbox& box, Start& how) {
                 // The user's own interpreter notes each tail it is given and runs nothing.
                 std::ofstream(box.start / "SHELL.EXE")
                     << "#!/bin/sh\necho \"$*\" >> " << shell_quote(box.ran.string()) << "\n";
                 fs::permissions(box.start / "SHELL.EXE", kProgramMode);
                 plant_in_upload_folder(box, "SHELL.EXE");
                 how.environment["COMSPEC"] = "SHELL.EXE";
             },
         .check =
             [](const Sandbox& box, const Outcome&) {
                 EXPECT_EQ(read_host_file(box.ran),
                           "/C PKZIP.EXE -z -q A.ZIP < C:\\COMMENT.TXT\n/C PKZIP.EXE -z -q B.ZIP < C:\\COMMENT.TXT\n");
             }},
        {.what =
             "a relative COMSPEC that names nothing in the start folder is file not found, never the archive folder's",
         .setup =
             [](Sandbox& box, Start& how) {
                 plant_in_upload_folder(box, "COMMAND.COM");
                 how.environment["COMSPEC"] = "COMMAND.COM";
             },
         .error = "Error 53"},
        {.what = "a PKZIP.EXE in a folder of PATH whose parent others may write never runs",
         .setup =
             [](Sandbox& box, Start& how) {
                 fs::create_directories(box.top.path() / "open" / "bin");
                 fs::permissions(box.top.path() / "open", fs::perms::all);
                 plant_program(box.top.path() / "open" / "bin" / "PKZIP.EXE", box.marker);
                 how.path = (box.top.path() / "open" / "bin").string() + ":" + how.path;
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "a PKZIP.EXE in an archive folder whose parent others may write never runs",
         .setup =
             [](Sandbox& box, Start&) {
                 plant_program(box.zips / "PKZIP.EXE", box.marker);
                 fs::permissions(box.start, fs::perms::all);
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "zum installed below a folder its group may write (as /usr/local can be) runs the stand-in beside it",
         .setup =
             [](Sandbox& box, Start& how) {
                 const fs::path shared = box.top.path() / "shared";
                 fs::create_directories(shared / "libexec");
                 fs::permissions(shared, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                             fs::perms::others_exec | fs::perms::set_gid);
                 fs::copy_file(ZUM_PATH, shared / "libexec" / "zum");
                 fs::copy_file(ZUM_ARCHIVER_PATH, shared / "libexec" / "PKZIP.EXE");
                 how.program = shared / "libexec" / "zum";
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "a folder of PATH that links to one whose parent others may write is passed over",
         .setup =
             [](Sandbox& box, Start& how) {
                 fs::create_directories(box.top.path() / "open" / "bin");
                 fs::permissions(box.top.path() / "open", fs::perms::all);
                 plant_program(box.top.path() / "open" / "bin" / "PKZIP.EXE", box.marker);
                 fs::create_symlink(box.top.path() / "open" / "bin", box.tools / "bin");
                 how.path = (box.tools / "bin").string() + ":" + how.path;
             },
         .stamped = {"A.ZIP", "B.ZIP"}},

        // Links stay below the folder that holds them; a hard link is the same file.
        {.what = "an archive name that links out of the drive is never stamped",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_symlink("../../outside/SECRET.ZIP", box.zips / "OUT.ZIP");
                 fs::create_symlink(box.outside / "SECRET.ZIP", box.zips / "ABS.ZIP");
                 box.archives.push_back(box.outside / "SECRET.ZIP");
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "an archive name that links out of its folder to elsewhere on the drive is never stamped",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_directories(box.start / "KEEP");
                 box.add_archive(box.start / "KEEP" / "REAL.ZIP");
                 fs::create_symlink("../KEEP/REAL.ZIP", box.zips / "IN.ZIP");
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "an archive name that links into a folder below its own is stamped through the link",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_directories(box.zips / "KEEP");
                 box.add_archive(box.zips / "KEEP" / "REAL.ZIP");
                 fs::create_symlink("KEEP/REAL.ZIP", box.zips / "IN.ZIP");
             },
         .stamped = {"A.ZIP", "B.ZIP", "REAL.ZIP"}},
        {.what = "a link through a folder of the drive that links out is never stamped",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_symlink(box.outside, box.start / "WAY");
                 fs::create_symlink("../WAY/SECRET.ZIP", box.zips / "VIA.ZIP");
                 box.archives.push_back(box.outside / "SECRET.ZIP");
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "archives swapped for links out of the drive again and again during the run never lead out",
         .setup =
             [](Sandbox& box, Start& how) {
                 // Twenty names, each a hard link to a hidden archive one moment and a
                 // link to the file outside the next, swapped by rename as fast as the
                 // host allows: zum finds each as an archive and then hands it over
                 // while it may be a link. (Before the archiver was kept inside the
                 // drive, the file outside was stamped in nearly every run.) The new
                 // names are made in a folder of their own, so that the archive
                 // folder always holds the same names.
                 make_archive(box.zips / ".REAL.ZIP");
                 for (int i = 0; i < 20; ++i)
                     fs::create_hard_link(box.zips / ".REAL.ZIP", box.zips / ("F" + std::to_string(10 + i) + ".ZIP"));
                 const std::string script =
                     "import os, sys\n"
                     "z, target, stage = sys.argv[1], sys.argv[2], sys.argv[3]\n"
                     "n = 0\n"
                     "while True:\n"
                     "    for i in range(10, 30):\n"
                     "        t = os.path.join(stage, 'swap%d' % i)\n"
                     "        try:\n"
                     "            if n % 2: os.link(os.path.join(z, '.REAL.ZIP'), t)\n"
                     "            else: os.symlink(target, t)\n"
                     "            os.rename(t, os.path.join(z, 'F%d.ZIP' % i))\n"
                     "        except OSError:\n"
                     "            pass\n"
                     "    n += 1\n";
                 how.background = "python3 -c " + shell_quote(script) + " " + shell_quote(box.zips.string()) + " " +
                                  shell_quote((box.outside / "SECRET.ZIP").string()) + " " +
                                  shell_quote((box.top.path() / "stage").string());
                 fs::create_directories(box.top.path() / "stage");
                 box.archives.push_back(box.outside / "SECRET.ZIP");
             },
         .stamped = {"A.ZIP", "B.ZIP"},
         .exit_code = -1,
         .any_errors = true,
         .check =
             [](const Sandbox&, const Outcome& out) {
                 // Whenever the swap came between zum's look and the archiver's open,
                 // the archiver refused the archive and said so, and the exit status
                 // says that archives were refused (1, the archiver's report) or that
                 // archiver runs failed (3, when a run meets the swap otherwise).
                 std::istringstream lines(out.errors);
                 std::string line;
                 int refused = 0;
                 while (std::getline(lines, line)) {
                     if (line.rfind("zum: ", 0) == 0) {
                         EXPECT_TRUE(line.find("archives refused, left unchanged") != std::string::npos ||
                                     line.find("archiver run") != std::string::npos)
                             << line;
                         continue;
                     }
                     ++refused;
                     EXPECT_TRUE(line.find("leads out of the folder it must lie in") != std::string::npos ||
                                 line.find("lies outside the folder it must lie in") != std::string::npos)
                         << line;
                 }
                 if (refused > 0) {
                     EXPECT_TRUE(out.exit_code == 1 || out.exit_code == 3) << out.exit_code;
                 } else {
                     EXPECT_EQ(out.exit_code, 0);
                 }
             }},
        {.what = "a dangling link and a link in a loop are never stamped and end nothing",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_symlink("NOWHERE.ZIP", box.zips / "DANGLE.ZIP");
                 fs::create_symlink("LOOP.ZIP", box.zips / "LOOP.ZIP");
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "an archive folder that links out of the drive is path not found",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_symlink(box.outside, box.start / "LINKED");
                 box.config("C:\\LINKED\r\nC:\\COMMENT.TXT\r\n");
                 box.archives.push_back(box.outside / "SECRET.ZIP");
             },
         .error = "Error 76"},
        {.what = "an archive folder reached through a link is told to the archiver by its real path, turned or not",
         .setup =
             [](Sandbox& box, Start& how) {
                 // The user's archiver notes what it is told and then turns the link
                 // to another folder with archives of the same names: the next
                 // archive lies there, and the folder it must lie in is that one.
                 box.archives.clear();
                 for (const char* folder : {"ONE", "TWO"}) {
                     fs::create_directories(box.start / folder);
                     for (const char* name : {"A.ZIP", "B.ZIP"}) make_archive(box.start / folder / name);
                 }
                 fs::create_symlink("ONE", box.start / "LINKED");
                 box.config("C:\\LINKED\r\nC:\\COMMENT.TXT\r\n");
                 user_archiver_on_path(box, how,
                                       "echo \"inside $ZUM_ARCHIVER_INSIDE\" >> " + shell_quote(box.ran.string()) +
                                           "\nln -sfn TWO " + shell_quote((box.start / "LINKED").string()) + "\n");
             },
         .check =
             [](const Sandbox& box, const Outcome&) {
                 const std::string one = (box.start / "ONE").string();
                 const std::string two = (box.start / "TWO").string();
                 EXPECT_EQ(read_host_file(box.ran), "run\ninside " + one + "\nrun\ninside " + two + "\n");
                 EXPECT_EQ(zip_archive_comment(box.start / "ONE" / "A.ZIP"), kNewComment);
                 EXPECT_EQ(zip_archive_comment(box.start / "TWO" / "B.ZIP"), kNewComment);
                 EXPECT_EQ(zip_archive_comment(box.start / "ONE" / "B.ZIP"), kOldComment);
                 EXPECT_EQ(zip_archive_comment(box.start / "TWO" / "A.ZIP"), kOldComment);
             }},
        {.what = "the archive folder exchanged again and again with a link out of the drive, where archives of "
                 "the same names lie: none of those is ever stamped",
         .setup =
             [](Sandbox& box, Start& how) {
                 // Whenever zum or the archiver looks while the folder's name is the
                 // link, the folder's real path lies outside the drive: zum does not
                 // name the archiver that folder, and the archiver follows no link
                 // on its way to the folder it is named.
                 box.archives.clear();
                 const fs::path away = box.outside / "AWAY";
                 fs::create_directories(away);
                 for (int i = 0; i < 20; ++i) {
                     const std::string name = "S" + std::to_string(10 + i) + ".ZIP";
                     make_archive(box.zips / name);
                     make_archive(away / name);
                 }
                 const fs::path stage = box.top.path() / "stage";
                 fs::create_directories(stage);
                 fs::create_directory_symlink(away, stage / "L");
                 const std::string script =
                     "import ctypes, sys\n"
                     "libc = ctypes.CDLL(None, use_errno=True)\n"
                     "a, b = sys.argv[1].encode(), sys.argv[2].encode()\n"
                     "while True: libc.renameat2(-100, a, -100, b, 2)\n";
                 how.background = "python3 -c " + shell_quote(script) + " " + shell_quote(box.zips.string()) + " " +
                                  shell_quote((stage / "L").string());
             },
         .exit_code = -1,
         .any_errors = true,
         // The change into the folder, or the search in it, may meet the link: path
         // not found.
         .any_report = true,
         .check =
             [](const Sandbox& box, const Outcome&) {
                 for (int i = 0; i < 20; ++i) {
                     const std::string name = "S" + std::to_string(10 + i) + ".ZIP";
                     EXPECT_EQ(zip_archive_comment(box.outside / "AWAY" / name), kOldComment) << name;
                 }
             }},
        {.what = "a comment file that links out of the drive is not found",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_symlink(box.outside / "SECRET.TXT", box.start / "SECRET.TXT");
                 box.config("C:\\ZIPS\r\nC:\\SECRET.TXT\r\n");
             },
         .error = "Error 53"},
        {.what = "a hard link to a file outside the drive is the same file and is stamped",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_hard_link(box.outside / "SECRET.ZIP", box.zips / "HARD.ZIP");
                 box.archives.push_back(box.outside / "SECRET.ZIP");
             },
         .stamped = {"A.ZIP", "B.ZIP", "SECRET.ZIP"}},

        // A redirection that cannot be made is never replaced.
        // zum's own descriptors (the three, the comment it reads itself, the folder
        // watch) and the redirection's file, which the archiver gets as it is.
        {.what = "with a descriptor for the redirection and none more (ulimit -n 6), every archive is stamped",
         .setup = [](Sandbox&, Start& how) { how.before = "ulimit -n 6"; },
         .stamped = {"A.ZIP", "B.ZIP"},
         .counts_descriptors = true},
        {.what = "with no descriptor for the redirection (ulimit -n 4), no child starts",
         .setup =
             [](Sandbox& box, Start& how) {
                 user_archiver_on_path(box, how);
                 how.before = "ulimit -n 4";
             },
         .console = "Too many open files",
         .exit_code = 3,
         .errors = "zum: 2 archiver runs of 2 failed",
         .archiver_runs = false,
         .counts_descriptors = true},
        {.what = "descriptors that run out before the comment file opens are zum's own error 67",
         .setup =
             [](Sandbox& box, Start& how) {
                 // The archiver leaves zum (its parent) three descriptors, all in use.
                 user_archiver_on_path(box, how, "prlimit --pid $PPID --nofile=3:3\n");
             },
         .error = "Error 67",
         .stamped = {"A.ZIP"},
         .check = [](const Sandbox& box, const Outcome&) { EXPECT_EQ(read_host_file(box.ran), "run\n"); },
         .counts_descriptors = true},

        // A closed log does not stop the run.
        {.what = "zum | head -c 10 stamps every archive, and the archiver starts with SIGPIPE at its default",
         .setup =
             [](Sandbox& box, Start& how) {
                 for (const char* name : {"C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP"}) box.add_archive(box.zips / name);
                 user_archiver_on_path(
                     box, how,
                     "grep SigIgn /proc/self/status >> " + shell_quote((box.top.path() / "SIG").string()) + "\n");
                 how.log_to_head = true;
             },
         .stamped = {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP"},
         .check =
             [](const Sandbox& box, const Outcome& out) {
                 EXPECT_EQ(out.log.size(), 10u);
                 std::istringstream lines(read_host_file(box.top.path() / "SIG"));
                 std::string word, mask;
                 int children = 0;
                 while (lines >> word >> mask) {
                     ++children;
                     EXPECT_EQ(std::stoull(mask, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << mask;
                 }
                 EXPECT_EQ(children, 6);
             }},

        // A scheduler may start zum without its standard streams.
        {.what = "zum started with its standard streams closed stamps every archive, its archivers write to /dev/null",
         .setup =
             [](Sandbox& box, Start& how) {
                 user_archiver_on_path(box, how,
                                       "readlink /proc/$$/fd/1 /proc/$$/fd/2 | tee -a " +
                                           shell_quote((box.top.path() / "STREAMS").string()) + " > /dev/null\n");
                 how.before = "exec 0<&- 1>&- 2>&-";
             },
         .stamped = {"A.ZIP", "B.ZIP"},
         .check =
             [](const Sandbox& box, const Outcome& out) {
                 EXPECT_EQ(out.log, "");
                 // Two archiver runs, each with both streams on /dev/null.
                 EXPECT_EQ(read_host_file(box.top.path() / "STREAMS"), "/dev/null\n/dev/null\n/dev/null\n/dev/null\n");
                 ran_twice(box, out);
             }},

        // A folder that cannot be read is not an empty folder.
        {.what = "an archive folder that can be entered but not listed (mode 311), as an ordinary user",
         .setup =
             [](Sandbox& box, Start& how) {
                 chown_tree(box.start, kNobody);
                 fs::permissions(box.zips, static_cast<fs::perms>(0311));
                 how.as_nobody = true;
             },
         .error = "Error 75",
         .needs_root = true},
        {.what = "an archive folder inside a folder of mode 000, as an ordinary user",
         .setup =
             [](Sandbox& box, Start& how) {
                 fs::create_directories(box.start / "P");
                 fs::rename(box.zips, box.start / "P" / "ZIPS");
                 box.zips = box.start / "P" / "ZIPS";
                 box.archives = {box.zips / "A.ZIP", box.zips / "B.ZIP"};
                 box.config("C:\\P\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
                 chown_tree(box.start, kNobody);
                 fs::permissions(box.start / "P", fs::perms::none);
                 how.as_nobody = true;
             },
         .error = "Error 75",
         .needs_root = true},
        {.what = "a comment file the user may not read, as an ordinary user",
         .setup =
             [](Sandbox& box, Start& how) {
                 chown_tree(box.start, kNobody);
                 fs::permissions(box.start / "COMMENT.TXT", fs::perms::none);
                 how.as_nobody = true;
             },
         .error = "Error 75",
         .needs_root = true},

        // The start folder is where ZUM.CFG is read.
        {.what = "started on no drive while ZUM_DRIVE_C names another folder, zum refuses to start",
         .setup =
             [](Sandbox& box, Start& how) {
                 fs::create_directories(box.top.path() / "elsewhere" / "ZIPS");
                 std::ofstream(box.top.path() / "elsewhere" / "ZUM.CFG", std::ios::binary)
                     << "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n";
                 how.folder = box.top.path() / "elsewhere";
                 how.environment["ZUM_DRIVE_C"] = box.start.string();
             },
         .exit_code = 1,
         .errors = "lies on no drive",
         .check = [](const Sandbox&, const Outcome& out) { EXPECT_EQ(out.log, ""); }},
        {.what = "started in a folder below ZUM_DRIVE_C, zum reads ZUM.CFG there",
         .setup =
             [](Sandbox& box, Start& how) {
                 fs::create_directories(box.top.path() / "drive");
                 fs::rename(box.start, box.top.path() / "drive" / "start");
                 how.environment["ZUM_DRIVE_C"] = (box.top.path() / "drive").string();
                 how.folder = box.top.path() / "drive" / "start";
                 box.start = how.folder;
                 box.zips = box.start / "ZIPS";
                 box.archives = {box.zips / "A.ZIP", box.zips / "B.ZIP"};
                 box.config("C:\\START\\ZIPS\r\nC:\\START\\COMMENT.TXT\r\n");
             },
         .stamped = {"A.ZIP", "B.ZIP"}},

        // A comment path zum accepts works for the archiver too.
        {.what = "a comment folder whose host name has a blank is refused before the first archive",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_directories(box.start / "My Notes");
                 std::ofstream(box.start / "My Notes" / "COMMENT.TXT", std::ios::binary) << kNewComment;
                 box.config("C:\\ZIPS\r\nC:\\My Notes\\COMMENT.TXT\r\n");
             },
         .error = "Error 76"},
        {.what = "the same comment folder through its alias works for zum and the archiver",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_directories(box.start / "My Notes");
                 std::ofstream(box.start / "My Notes" / "COMMENT.TXT", std::ios::binary) << kNewComment;
                 box.config("C:\\ZIPS\r\nC:\\MYNOTE~1\\COMMENT.TXT\r\n");
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "a comment file whose host name has a blank is not found",
         .setup =
             [](Sandbox& box, Start&) {
                 std::ofstream(box.start / "MY NOTE.TXT", std::ios::binary) << kNewComment;
                 std::ofstream(box.start / "MY", std::ios::binary) << "the wrong comment\r\n";
                 box.config("C:\\ZIPS\r\nC:\\MY NOTE.TXT\r\n");
             },
         .error = "Error 53"},
        {.what = "a zero byte ends the comment path for the archiver as for zum",
         .setup = [](Sandbox& box,
                     Start&) { box.config(std::string("C:\\ZIPS\r\nC:\\COMMENT.TXT\0 > C:\\OUT.TXT\r\n", 39)); },
         .stamped = {"A.ZIP", "B.ZIP"},
         .check = [](const Sandbox& box, const Outcome&) { EXPECT_FALSE(fs::exists(box.start / "OUT.TXT")); }},

        // The environment always has room for COMSPEC.
        {.what = "a host environment of 40 KiB in small variables still leaves room for COMSPEC",
         .setup =
             [](Sandbox&, Start& how) {
                 // 8 bytes each: the DOS environment fills to within 8 bytes of its end.
                 for (int i = 10000; i < 15000; ++i) how.environment["V" + std::to_string(i)] = "x";
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "a host environment of 40 KiB in large variables still leaves room for COMSPEC",
         .setup =
             [](Sandbox&, Start& how) {
                 for (int i = 10; i < 50; ++i) how.environment["FILLER" + std::to_string(i)] = std::string(1000, 'x');
             },
         .stamped = {"A.ZIP", "B.ZIP"}},

        // Files the DOS view does not show.
        {.what = "an archive whose host name begins with a dot is hidden and never stamped",
         .setup = [](Sandbox& box, Start&) { box.add_archive(box.zips / ".HIDDEN.ZIP"); },
         .stamped = {"A.ZIP", "B.ZIP"}},

        // A comment path that is too long for the host is a path DOS cannot find.
        {.what = "a comment file whose host path is longer than the host allows is path not found, as in DOS",
         .setup =
             [](Sandbox& box, Start&) {
                 make_deep_comment(box.start, kDeepComment);
                 box.config("C:\\ZIPS\r\n" + deep_alias_path(kDeepComment) + "\r\n");
             },
         .error = "Error 76",
         .depth = kDeepStart},
        // No path ends zum with an uncaught error: a start folder it cannot name is
        // a refusal with the reason, a drive it cannot reach is DOS's error when used.
        {.what = "started in a folder since removed, zum refuses to start and says why",
         .setup =
             [](Sandbox& box, Start& how) {
                 const std::string gone = shell_quote((box.top.path() / "gone").string());
                 fs::create_directories(box.top.path() / "gone");
                 how.before = "cd " + gone + " && rmdir " + gone;
             },
         .exit_code = 1,
         .errors = "zum: the folder zum starts in has been removed",
         .check = [](const Sandbox&, const Outcome& out) { EXPECT_EQ(out.log, ""); }},
        {.what = "started in a folder whose path is longer than the host allows, zum refuses to start and says why",
         .setup =
             [](Sandbox& box, Start& how) {
                 make_deep_folder(box.top.path(), kDeepFolders);
                 how.launcher = deep_folder_launcher(box.top.path(), kDeepFolders);
             },
         .exit_code = 1,
         .errors = "longer than the host allows",
         .check =
             [](const Sandbox& box, const Outcome& out) {
                 EXPECT_EQ(out.log, "");
                 remove_deep_folder(box.top.path());
             }},
        {.what = "as an ordinary user, a drive D below a folder the user cannot enter leaves the run on C as it is",
         .setup =
             [](Sandbox& box, Start& how) {
                 chown_tree(box.start, kNobody);
                 how.environment["ZUM_DRIVE_D"] = closed_folder(box).string();
                 how.as_nobody = true;
             },
         .stamped = {"A.ZIP", "B.ZIP"},
         .needs_root = true},
        {.what = "as an ordinary user, archives on a drive D below a folder the user cannot enter are access denied",
         .setup =
             [](Sandbox& box, Start& how) {
                 chown_tree(box.start, kNobody);
                 how.environment["ZUM_DRIVE_D"] = closed_folder(box).string();
                 box.config("D:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
                 how.as_nobody = true;
             },
         .error = "Error 75",
         .needs_root = true},
        {.what = "archives on a drive D whose host path is longer than the host allows are path not found",
         .setup =
             [](Sandbox& box, Start& how) {
                 std::string far = box.top.path().string();
                 for (int i = 0; i < kDeepFolders; ++i) far += "/" + std::string(250, 'd');
                 how.environment["ZUM_DRIVE_D"] = far;
                 box.config("D:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
             },
         .error = "Error 76"},
    };
    return cases;
}

void run_case(const HostileCase& c) {
    if (c.needs_root && !running_as_root())
        GTEST_SKIP() << "needs root: switches to an ordinary user or changes owners";
    if (c.counts_descriptors && ZUM_SANITIZED)
        GTEST_SKIP() << "a sanitized zum needs descriptors for the sanitizers' run time";
    Sandbox box(c.depth);
    Start how;
    c.setup(box, how);
    if (::testing::Test::HasFatalFailure()) return;
    if (how.as_nobody && !ordinary_user_runs_zum())
        GTEST_SKIP() << "uid 65534 cannot start zum on this machine (the folders on its way are closed to it)";
    const auto outside_before = tree_of(box.outside);
    const Outcome out = run_zum(box, how);
    SCOPED_TRACE("log:\n" + out.log + "\nerrors:\n" + out.errors);

    // An error report is exit status 1, and standard error says which.
    if (c.exit_code >= 0) {
        EXPECT_EQ(out.exit_code, c.exit_code == 0 && !c.error.empty() ? 1 : c.exit_code);
    }
    if (!c.any_report) {
        EXPECT_EQ(error_of(out.log), c.error);
    }
    if (c.any_errors) {
    } else if (c.errors.empty() && !c.error.empty()) {
        EXPECT_NE(out.errors.find("zum: the run ended with " + c.error + " "), std::string::npos);
    } else if (c.errors.empty()) {
        EXPECT_EQ(out.errors, "");
    } else {
        EXPECT_NE(out.errors.find(c.errors), std::string::npos);
    }
    if (!c.console.empty()) {
        EXPECT_EQ(count_of(out.log, "\n" + c.console + "\n"), 2u) << "once for each archive";
    }
    if (!c.archiver_runs) {
        EXPECT_EQ(read_host_file(box.ran), "");
    }
    EXPECT_FALSE(fs::exists(box.marker)) << "a planted program ran: " << read_host_file(box.marker);
    for (const auto& archive : box.archives) {
        const bool stamped = c.stamped.count(archive.filename().string()) != 0;
        EXPECT_EQ(zip_archive_comment(archive), stamped ? kNewComment : kOldComment) << archive;
    }
    // Nothing outside the drive changes but what a hard link makes the same file.
    if (c.stamped.count("SECRET.ZIP") == 0) {
        EXPECT_EQ(tree_of(box.outside), outside_before);
    }
    if (c.check) c.check(box, out);
}

}  // namespace

TEST_P(HostileRun, GivesWhatTheTableSays) { run_case(GetParam()); }

std::vector<HostileCase> cases_where(bool needs_root) {
    std::vector<HostileCase> chosen;
    for (const auto& c : hostile_cases()) {
        if (c.needs_root == needs_root) chosen.push_back(c);
    }
    return chosen;
}

std::string name_of(const ::testing::TestParamInfo<HostileCase>& info) { return case_name(info.param.what); }

void PrintTo(const StartStateRow& r, std::ostream* os) { *os << r.what; }

void PrintTo(const LogRow& r, std::ostream* os) { *os << r.what; }

std::string env_ignoring(std::initializer_list<const char*> signals) {
    std::string line = "env";
    for (const char* name : signals) line += std::string(" --ignore-signal=") + name;
    return line;
}

const std::vector<StartStateRow>& start_state_rows() {
    static const std::vector<StartStateRow> rows = {
        {.what = "nothing ignored and no limit"},
        {.what = "SIGCHLD ignored: each failed run is a failure",
         .launcher = env_ignoring({"CHLD"}),
         .ignored = {SIGCHLD}},
        {.what = "SIGHUP ignored, as under nohup: the archiver keeps it ignored",
         .launcher = env_ignoring({"HUP"}),
         .ignored = {SIGHUP}},
        {.what = "SIGPIPE ignored: the archiver keeps it ignored",
         .launcher = env_ignoring({"PIPE"}),
         .ignored = {SIGPIPE}},
        {.what = "SIGCHLD, SIGHUP and SIGPIPE ignored",
         .launcher = env_ignoring({"CHLD", "HUP", "PIPE"}),
         .ignored = {SIGCHLD, SIGHUP, SIGPIPE}},
        // (A log to a file past the limit is in the table of logs below; too few
        // descriptors are among the hostile cases above.)
        {.what = "a file-size limit (ulimit -f 2) above the archives' size binds neither zum's log on a pipe nor "
                 "the archiver",
         .before = "ulimit -f 2"},
        {.what = "no process left for the user (prlimit --nproc=1): no archiver starts, and the run says why",
         .launcher = "prlimit --nproc=1:1",
         .as_nobody = true,
         .counts_processes = true,
         .endings = {"failed: could not start: Insufficient memory", "failed: could not start: Insufficient memory",
                     "failed: could not start: Insufficient memory"},
         .stamped = {},
         .archiver_runs = false,
         .exit_code = 3,
         .errors = {"zum: 3 archiver runs of 3 failed"},
         .console = "Insufficient memory"},
    };
    return rows;
}

// The words after "-- " of each "run N:" line of the log.
std::vector<std::string> run_endings(const std::string& log) {
    std::vector<std::string> endings;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t ending = line.rfind("  -- ");
        if (line.rfind("run ", 0) == 0 && ending != std::string::npos) endings.push_back(line.substr(ending + 5));
    }
    return endings;
}

TEST_P(StartState, StampsAndReportsWhatTheRowSays) {
    const StartStateRow& row = GetParam();
    if (row.as_nobody && !running_as_root()) GTEST_SKIP() << "needs root: switches to an ordinary user";
    if (row.counts_processes && ZUM_SANITIZED)
        GTEST_SKIP() << "a sanitized zum's leak check needs a process of its own when zum ends";
    Sandbox box;
    std::ofstream(box.zips / "C.ZIP") << "no archive\n";
    const fs::path seen = box.top.path() / "SEEN";
    fs::copy_file(ZUM_SIGNALS_SEEN_PATH, box.tools / "PKZIP.EXE");
    fs::permissions(box.tools / "PKZIP.EXE", kProgramMode);
    Start how;
    how.path = box.tools.string() + ":" + how.path;
    how.environment["SIGNALS_SEEN"] = seen.string();
    how.launcher = row.launcher;
    how.before = row.before;
    // The log on a pipe, as a scheduler reads it (the test's own capture is a file,
    // which a file-size limit would bind).
    if (row.log_to_file) {
        how.log_file = box.top.path() / "zum.log";
    } else {
        how.log_reader = "cat";
    }
    if (row.as_nobody) {
        chown_tree(box.top.path(), kNobody);
        how.as_nobody = true;
        if (!ordinary_user_runs_zum()) GTEST_SKIP() << "uid 65534 cannot start zum on this machine";
    }
    const Outcome out = run_zum(box, how);
    SCOPED_TRACE("log:\n" + out.log + "\nerrors:\n" + out.errors);

    EXPECT_EQ(out.exit_code, row.exit_code);
    EXPECT_EQ(run_endings(out.log), row.endings);
    for (const auto& line : row.errors) EXPECT_NE(out.errors.find(line + "\n"), std::string::npos) << line;
    if (!row.console.empty()) {
        EXPECT_EQ(count_of(out.log, "\n" + row.console + "\n"), row.endings.size()) << "once for each archive";
    }
    for (const auto& archive : box.archives) {
        const bool stamped = row.stamped.count(archive.filename().string()) != 0;
        EXPECT_EQ(zip_archive_comment(archive), stamped ? kNewComment : kOldComment) << archive;
    }
    // Signals 1 to 31: the C library keeps those above for itself, and they stay
    // as whoever started the test left them.
    std::uint64_t expected = 0;
    for (const int sig : row.ignored) expected |= std::uint64_t{1} << (sig - 1);
    std::istringstream lines(read_host_file(seen));
    std::size_t runs = 0;
    for (std::string word, mask; lines >> word >> mask; ++runs)
        EXPECT_EQ(std::stoull(mask, nullptr, 16) & 0x7FFFFFFFu, expected) << mask;
    EXPECT_EQ(runs, row.archiver_runs ? row.endings.size() : 0u);
}

// A small file system mounted for the row, and unmounted when the row is done.
struct SmallFileSystem {
    fs::path at;
    bool mounted = false;
    explicit SmallFileSystem(const fs::path& folder) : at(folder) {
        fs::create_directories(at);
        mounted = ::mount("zum-log", at.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    }
    // Fills it to the last byte.
    void fill() const {
        std::ofstream filler(at / "FILLER", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {}
    }
};

const std::vector<LogRow>& log_rows() {
    static const std::vector<LogRow> rows = {
        {.what = "a log to /dev/full",
         .setup = [](Sandbox&, Start& how) { how.log_file = "/dev/full"; },
         .errors = "zum: the log could not be written: No space left on device"},
        {.what = "a log on a full file system",
         .setup =
             [](Sandbox& box, Start& how) {
                 static std::unique_ptr<SmallFileSystem> small;
                 small = std::make_unique<SmallFileSystem>(box.top.path() / "small");
                 if (!small->mounted) GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
                 small->fill();
                 how.log_file = small->at / "zum.log";
             },
         .errors = "zum: the log could not be written: No space left on device",
         .needs_root = true},
        {.what = "a log past the file-size limit (ulimit -f 2)",
         .setup =
             [](Sandbox& box, Start& how) {
                 how.before = "ulimit -f 2";
                 how.log_file = box.top.path() / "zum.log";
             },
         .errors = "zum: the log could not be written: File too large"},
        {.what = "a non-blocking log with a slow reader loses no screen",
         .setup =
             [](Sandbox&, Start& how) {
                 // The pipe holds one page (F_SETPIPE_SZ), so that it fills within
                 // the reader's first second however fast the disk stamps.
                 const std::string script =
                     "import fcntl, os, sys\n"
                     "fcntl.fcntl(1, 1031, 4096)\n"
                     "fcntl.fcntl(1, fcntl.F_SETFL, fcntl.fcntl(1, fcntl.F_GETFL) | os.O_NONBLOCK)\n"
                     "os.execv(sys.argv[1], sys.argv[1:])\n";
                 how.launcher = "python3 -c " + shell_quote(script);
                 how.log_reader = "{ sleep 1; cat; }";
             },
         .exit_code = 0,
         .archives = 60,
         .log_complete = true},
    };
    return rows;
}

// How many of the archives carry the comment, as Python's zipfile reads them (one
// process for them all).
std::size_t archives_with_comment(const std::vector<fs::path>& archives, const std::string& comment) {
    std::vector<std::string> argv = {"python3", "-c",
                                     "import sys, zipfile\n"
                                     "want = sys.argv[1].encode('latin-1')\n"
                                     "print(sum(zipfile.ZipFile(a).comment == want for a in sys.argv[2:]))\n",
                                     comment};
    for (const auto& archive : archives) argv.push_back(archive.string());
    const std::string count = run_host_command({.argv = argv}).output;
    return count.empty() ? 0 : std::stoul(count);
}

TEST_P(LogWrites, AreNeverLostUnsaid) {
    const LogRow& row = GetParam();
    if (row.needs_root && !running_as_root()) GTEST_SKIP() << "needs root: mounts a small file system";
    Sandbox box;
    for (int i = 3; i <= row.archives; ++i) {
        const fs::path copy = box.zips / ("C" + std::to_string(1000 + i) + ".ZIP");
        fs::copy_file(box.zips / "A.ZIP", copy);
        box.archives.push_back(copy);
    }
    Start how;
    row.setup(box, how);
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    const Outcome out = run_zum(box, how);
    SCOPED_TRACE("errors:\n" + out.errors);
    EXPECT_EQ(out.exit_code, row.exit_code);
    if (row.errors.empty()) {
        EXPECT_EQ(out.errors, "");
    } else {
        EXPECT_EQ(count_of(out.errors, row.errors + "\n"), 1u) << "said once";
    }
    EXPECT_EQ(archives_with_comment(box.archives, kNewComment), box.archives.size());
    if (row.log_complete) {
        const std::string last_screen = "---- screen " + std::to_string(row.archives + 1) + " ----\n";
        EXPECT_EQ(count_of(out.log, "---- screen "), static_cast<std::size_t>(row.archives + 1));
        EXPECT_NE(out.log.find(last_screen), std::string::npos);
        EXPECT_EQ(count_of(out.log, "  -- stamped\n"), static_cast<std::size_t>(row.archives));
        const std::string count =
            "zum: " + std::to_string(row.archives) + " archives: " + std::to_string(row.archives) + " stamped\n";
        EXPECT_EQ(out.log.substr(out.log.size() - std::min(out.log.size(), count.size())), count);
    }
}

std::vector<StartStateRow> start_states_where(bool needs_root) {
    std::vector<StartStateRow> rows;
    for (const auto& row : start_state_rows()) {
        if (row.as_nobody == needs_root) rows.push_back(row);
    }
    return rows;
}

std::string start_state_name(const ::testing::TestParamInfo<StartStateRow>& info) { return case_name(info.param.what); }

std::vector<LogRow> log_rows_where(bool needs_root) {
    std::vector<LogRow> rows;
    for (const auto& row : log_rows()) {
        if (row.needs_root == needs_root) rows.push_back(row);
    }
    return rows;
}

std::string log_row_name(const ::testing::TestParamInfo<LogRow>& info) { return case_name(info.param.what); }

}  // namespace zum::test::hostile
