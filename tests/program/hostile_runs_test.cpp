// The built zum over a folder that other people fill (an upload folder), tried as
// an attacker and as an unlucky user would: programs planted where the interpreter
// looks, links that lead out of the drive, too few file descriptors, a log that
// goes away, folders the host will not list, a start folder on no drive, comment
// paths the interpreter could read otherwise than DOS, a crowded environment and
// hidden files. One table of cases, each with its setting and what it gives: the
// error reported, the message on the console, which archives are stamped. Then the
// run-time errors as the README's table lists them, and a whole hostile sandbox
// before and after a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "host_command.h"
#include "temp_folder.h"
#include "zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNewComment = "Stamped by zum\r\n";
constexpr const char* kOldComment = "old comment\r\n";
constexpr uid_t kNobody = 65534;

bool running_as_root() { return ::geteuid() == 0; }

constexpr fs::perms kProgramMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;

// A ZIP archive with one member and a comment, made by Python's zipfile.
void make_archive(const fs::path& archive, const std::string& comment = kOldComment) {
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('hello.txt', 'hello\\n')\n"
        "    z.comment = sys.argv[2].encode('latin-1')\n";
    ASSERT_EQ(run_host_command({.argv = {"python3", "-c", script, archive.string(), comment}}).exit_code, 0);
}

// A script that, if it ever runs, leaves the marker behind.
void plant_program(const fs::path& file, const fs::path& marker) {
    std::ofstream(file) << "#!/bin/sh\necho \"$0 $*\" >> " << shell_quote(marker.string()) << "\n";
    fs::permissions(file, kProgramMode);
}

// An archiver of the user's own: notes that it ran, then hands over to the stand-in.
void own_archiver(const fs::path& file, const fs::path& ran, const std::string& before_handing_over = "") {
    std::ofstream(file) << "#!/bin/sh\necho run >> " << shell_quote(ran.string()) << "\n"
                        << before_handing_over << "exec " << shell_quote(ZUM_ARCHIVER_PATH) << " \"$@\"\n";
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

// The run's folders: start/ is drive C and holds ZUM.CFG, COMMENT.TXT and the
// archive folder ZIPS/ with A.ZIP and B.ZIP (each with an old comment); outside/
// lies outside the drive with an archive of its own; tools/ is for programs of the
// user's own. A planted program leaves `marker`; the user's archiver notes each run
// in `ran`. start/ lies below `depth` folders of long names (to bring a host path
// near the host's limit).
struct Sandbox {
    TempFolder top{"zum-hostile"};
    fs::path start, zips, outside, tools, marker, ran;
    std::vector<fs::path> archives;  // the archives whose comments a case looks at

    explicit Sandbox(int depth = 0) {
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
    void config(const std::string& bytes) const { std::ofstream(start / "ZUM.CFG", std::ios::binary) << bytes; }
    void add_archive(const fs::path& archive) {
        make_archive(archive);
        archives.push_back(archive);
    }
};

// How zum is started.
struct Start {
    bool as_nobody = false;  // switched to uid and gid 65534
    std::string path = "/usr/bin:/bin";
    std::map<std::string, std::string> environment;  // further variables
    std::string before;                              // shell commands before zum (ulimit)
    bool log_to_head = false;                        // zum | head -c 10
    std::string background;                          // a command that runs beside zum until it ends
    fs::path folder;                                 // where zum starts; empty: start/
};

struct Outcome {
    int exit_code = -1;  // zum's own, through the pipe too
    std::string log;     // standard output: the screens as text
    std::string errors;  // standard error
};

Outcome run_zum(const Sandbox& box, const Start& how) {
    const fs::path rc = box.top.path() / "rc.txt";
    std::string zum = shell_quote(ZUM_PATH);
    if (how.as_nobody) zum = "setpriv --reuid=65534 --regid=65534 --clear-groups " + zum;
    // zum gets the three standard descriptors and none that the test inherited, so
    // that a descriptor limit leaves it exactly the room the case means.
    std::string line = "( exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; " + (how.before.empty() ? "" : how.before + "; ") +
                       "exec " + zum + " ); echo $? > " + shell_quote(rc.string());
    if (!how.background.empty())
        line = how.background + " & beside=$!; " + line + "; kill $beside; wait $beside 2> /dev/null";
    if (how.log_to_head) line = "{ " + line + "; } | head -c 10";
    std::map<std::string, std::string> environment = how.environment;
    environment["PATH"] = how.path;
    const HostCommandResult run = run_host_command({.argv = shell_line(line),
                                                    .folder = how.folder.empty() ? box.start : how.folder,
                                                    .environment = environment,
                                                    .inherit_environment = false});
    Outcome out;
    out.log = run.output;
    out.errors = run.errors;
    const std::string code = read_host_file(rc);
    if (!code.empty()) out.exit_code = std::stoi(code);
    return out;
}

// "Error N" of the run-time error line (the place in the program left off), "" for none.
std::string error_of(const std::string& log) {
    const std::size_t at = log.find("Error ");
    if (at == std::string::npos) return "";
    const std::size_t end = log.find_first_of(" \r\n", at + 6);
    return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct HostileCase {
    const char* what;
    std::function<void(Sandbox&, Start&)> setup{};
    // What the run gives.
    std::string error{};              // "Error N" in the log; "" for none
    std::set<std::string> stamped{};  // archives (file names) that get the new comment; the others keep the old
    std::string console{};            // a message the interpreter writes once per archive; "" for none
    int exit_code = 0;                // zum's exit status; an error report makes it 1; -1: check looks
    std::string errors{};             // a text standard error holds; "" for an empty standard error
    bool any_errors = false;          // standard error is not looked at (check does)
    bool archiver_runs = true;        // whether the user's archiver in tools/ (when set up) may run
    std::function<void(const Sandbox&, const Outcome&)> check{};  // anything more to look at
    bool needs_root = false;                                      // a case that switches users or changes owners
    // A case that leaves zum only a few descriptors: the sanitizers' run time in a
    // sanitized build needs descriptors of its own and fails first.
    bool counts_descriptors = false;
    int depth = 0;  // folders of long names above start/
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

void user_archiver_on_path(Sandbox& box, Start& how, const std::string& before_handing_over = "") {
    own_archiver(box.tools / "PKZIP.EXE", box.ran, before_handing_over);
    how.path = box.tools.string() + ":" + how.path;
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
                 // says that archiver runs failed.
                 std::istringstream lines(out.errors);
                 std::string line;
                 int refused = 0;
                 while (std::getline(lines, line)) {
                     if (line.rfind("zum: ", 0) == 0) {
                         EXPECT_NE(line.find("archiver run"), std::string::npos) << line;
                         continue;
                     }
                     ++refused;
                     EXPECT_TRUE(line.find("leads out of the folder it must lie in") != std::string::npos ||
                                 line.find("lies outside the folder it must lie in") != std::string::npos)
                         << line;
                 }
                 EXPECT_EQ(out.exit_code, refused > 0 ? 3 : 0);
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
    };
    return cases;
}

// Whether uid 65534 can start zum at all: in a machine whose own folders are closed
// to other users (a root kept mode 700), it cannot even load its libraries, and the
// cases that switch to it would test the machine instead of zum.
bool ordinary_user_runs_zum() {
    static const bool runs = run_host_command({.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                        ZUM_PATH, "--version"}})
                                 .exit_code == 0;
    return runs;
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
    EXPECT_EQ(error_of(out.log), c.error);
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

class HostileRun : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileRun, GivesWhatTheTableSays) { run_case(GetParam()); }

std::vector<HostileCase> cases_where(bool needs_root) {
    std::vector<HostileCase> chosen;
    for (const auto& c : hostile_cases()) {
        if (c.needs_root == needs_root) chosen.push_back(c);
    }
    return chosen;
}

std::string name_of(const ::testing::TestParamInfo<HostileCase>& info) { return case_name(info.param.what); }

INSTANTIATE_TEST_SUITE_P(HostileRuns, HostileRun, ::testing::ValuesIn(cases_where(false)), name_of);
INSTANTIATE_TEST_SUITE_P(HostileRunsAsRoot, HostileRun, ::testing::ValuesIn(cases_where(true)), name_of);

// The run-time errors as the README's table lists them: each row a ZUM.CFG (and
// what lies on the drives), the error it gives, and the comment A.ZIP has after the
// run. Every error given is one the README's table lists.
struct ErrorRow {
    const char* what;
    std::string config;
    int error = 0;  // 0: the run ends normally
    std::string comment = kOldComment;
    std::function<void(Sandbox&)> setup{};
};

void PrintTo(const ErrorRow& r, std::ostream* os) { *os << r.what; }

const std::vector<ErrorRow>& error_rows() {
    static const std::vector<ErrorRow> rows = {
        {.what = "an empty first line names no drive", .config = "\r\nC:\\COMMENT.TXT\r\n", .error = 5},
        {.what = "an archive folder without a drive letter", .config = "\\ZIPS\r\nC:\\COMMENT.TXT\r\n", .error = 5},
        {.what = "a drive letter past the last drive (Q:)", .config = "Q:\\ZIPS\r\nC:\\COMMENT.TXT\r\n", .error = 5},
        {.what = "a drive that is not mounted (D:)", .config = "D:\\ZIPS\r\nC:\\COMMENT.TXT\r\n", .error = 76},
        {.what = "an archive folder that does not exist", .config = "C:\\NOPE\r\nC:\\COMMENT.TXT\r\n", .error = 76},
        {.what = "a comment folder that does not exist",
         .config = "C:\\ZIPS\r\nC:\\NOPE\\COMMENT.TXT\r\n",
         .error = 76},
        {.what = "a comment file on a drive that is not mounted",
         .config = "C:\\ZIPS\r\nD:\\COMMENT.TXT\r\n",
         .error = 76},
        {.what = "a comment file that does not exist", .config = "C:\\ZIPS\r\nC:\\NOPE.TXT\r\n", .error = 53},
        {.what = "no ZUM.CFG",
         .config = "",
         .error = 53,
         .setup = [](Sandbox& box) { fs::remove(box.start / "ZUM.CFG"); }},
        {.what = "Unix line ends", .config = "C:\\ZIPS\nC:\\COMMENT.TXT\n", .error = 62},
        {.what = "a comment path with a wildcard", .config = "C:\\ZIPS\r\nC:\\*.TXT\r\n", .error = 64},
        {.what = "the run time's null device NULL:", .config = "C:\\ZIPS\r\nNULL:\r\n", .error = 54},
        {.what = "the run time's printer LPT1:", .config = "C:\\ZIPS\r\nLPT1:\r\n", .error = 54},
        {.what = "the run time's screen SCRN:", .config = "C:\\ZIPS\r\nSCRN:\r\n", .error = 54},
        {.what = "the run time's serial port COM1:", .config = "C:\\ZIPS\r\nCOM1:\r\n", .error = 244},
        {.what = "DOS's printer LPT1", .config = "C:\\ZIPS\r\nLPT1\r\n", .error = 75},
        {.what = "DOS's printer PRN with an extension", .config = "C:\\ZIPS\r\nC:\\PRN.TXT\r\n", .error = 75},
        {.what = "DOS's serial port AUX", .config = "C:\\ZIPS\r\nAUX\r\n", .error = 75},
        {.what = "DOS's serial port COM1", .config = "C:\\ZIPS\r\nCOM1\r\n", .error = 75},
        {.what = "a comment file that is a folder",
         .config = "C:\\ZIPS\r\nC:\\ZIPS\\INNER\r\n",
         .error = 75,
         .setup = [](Sandbox& box) { fs::create_directories(box.zips / "INNER"); }},
        {.what = "a comment file that is a FIFO",
         .config = "C:\\ZIPS\r\nC:\\FIFO.TXT\r\n",
         .error = 75,
         .setup = [](Sandbox& box) { ASSERT_EQ(::mkfifo((box.start / "FIFO.TXT").c_str(), 0644), 0); }},
        // DOS's null device is an empty comment file: it removes the comments, as
        // asked. The console is read from standard input, here empty (as cron gives
        // it): a device with nothing to read.
        {.what = "DOS's null device NUL", .config = "C:\\ZIPS\r\nNUL\r\n", .comment = ""},
        {.what = "DOS's null device NUL: with its colon", .config = "C:\\ZIPS\r\nNUL:\r\n", .comment = ""},
        {.what = "DOS's console CON: with its colon and nothing to read",
         .config = "C:\\ZIPS\r\nCON:\r\n",
         .error = 75},
        {.what = "a comment file of its own", .config = "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n", .comment = kNewComment},
    };
    return rows;
}

// The numbers in the first column of the README's table of run-time errors.
std::set<int> readme_error_numbers() {
    std::istringstream readme(read_host_file(fs::path(ZUM_SOURCE_DIR) / "README.md"));
    std::set<int> numbers;
    std::string line;
    bool in_section = false;
    while (std::getline(readme, line)) {
        if (line.rfind("### ", 0) == 0) in_section = line == "### Run-time errors";
        if (!in_section || line.rfind("| ", 0) != 0) continue;
        std::istringstream cell(line.substr(2, line.find(" |", 1) - 2));
        std::string number;
        while (std::getline(cell, number, ',')) {
            if (number.find_first_not_of(" 0123456789") == std::string::npos && !number.empty())
                numbers.insert(std::stoi(number));
        }
    }
    return numbers;
}

class ErrorTable : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(ErrorTable, GivesTheErrorTheReadmeLists) {
    const ErrorRow& row = GetParam();
    Sandbox box;
    box.config(row.config);
    if (row.setup) row.setup(box);
    if (::testing::Test::HasFatalFailure()) return;
    const Outcome out = run_zum(box, Start{});
    SCOPED_TRACE("log:\n" + out.log + "\nerrors:\n" + out.errors);
    EXPECT_EQ(out.exit_code, row.error == 0 ? 0 : 1) << "an error report is exit status 1";
    EXPECT_EQ(error_of(out.log), row.error == 0 ? "" : "Error " + std::to_string(row.error));
    EXPECT_EQ(zip_archive_comment(box.zips / "A.ZIP"), row.comment);
    if (row.error != 0) {
        EXPECT_EQ(readme_error_numbers().count(row.error), 1u) << "the README's table has no row for " << row.error;
    }
}

INSTANTIATE_TEST_SUITE_P(RunTimeErrors, ErrorTable, ::testing::ValuesIn(error_rows()),
                         [](const ::testing::TestParamInfo<ErrorRow>& row) { return case_name(row.param.what); });

// An upload folder that anyone may write (mode 1777), filled by another user with
// everything an attacker would put there: programs under every name the
// interpreter could look for, links out of the drive to a file, a folder and a
// program, a link to another archiver, a FIFO and a device node under archive
// names, and archives under DOS's device names. After a run as root, every archive
// is stamped, and nothing else below the sandbox has changed: no file outside the
// archive folder, no link, no planted file; no planted program ran and nothing new
// appeared.
TEST(HostileSandbox, NothingButTheArchivesChangesAndOnlyTheArchiverRuns) {
    if (!running_as_root()) GTEST_SKIP() << "needs root: makes a device node and files of another owner";
    Sandbox box;
    box.add_archive(box.zips / "nul.zip");
    box.add_archive(box.zips / "CON.ZIP");
    box.add_archive(box.zips / "Summer Photos.zip");
    for (const char* name : {"PKZIP.EXE", "PKZIP.COM", "pkzip", "COMMAND.COM", "xz", "sh"})
        plant_program(box.zips / name, box.marker);
    plant_program(box.outside / "PKZIP.EXE", box.marker);
    fs::create_symlink(box.outside / "PKZIP.EXE", box.zips / "pkzip.bat");
    fs::create_symlink("/usr/bin/xz", box.zips / "pkzip.exe");
    fs::create_symlink("../../outside/SECRET.ZIP", box.zips / "OUT.ZIP");
    fs::create_symlink(box.outside, box.zips / "AWAY");
    fs::create_symlink(box.outside, box.zips / "AWAY.ZIP");
    ASSERT_EQ(::mkfifo((box.zips / "FIFO.ZIP").c_str(), 0666), 0);
    ASSERT_EQ(::mkfifo((box.zips / "AUX").c_str(), 0666), 0);
    ASSERT_EQ(::mknod((box.zips / "DEV.ZIP").c_str(), S_IFCHR | 0666, ::makedev(1, 5)), 0);  // /dev/zero
    chown_tree(box.zips, kNobody);
    ASSERT_EQ(::chown(box.zips.c_str(), 0, 0), 0);
    fs::permissions(box.zips, fs::perms::all | fs::perms::sticky_bit);

    const auto before = tree_of(box.top.path());
    const Outcome out = run_zum(box, Start{});
    SCOPED_TRACE("log:\n" + out.log + "\nerrors:\n" + out.errors);
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(error_of(out.log), "");
    EXPECT_FALSE(fs::exists(box.marker)) << "a planted program ran: " << read_host_file(box.marker);
    for (const auto& archive : box.archives) EXPECT_EQ(zip_archive_comment(archive), kNewComment) << archive;

    auto after = tree_of(box.top.path());
    after.erase("rc.txt");
    std::set<std::string> changed;
    for (const auto& archive : box.archives) changed.insert(fs::relative(archive, box.top.path()).string());
    for (const auto& [name, what] : before) {
        if (changed.count(name) != 0) continue;
        ASSERT_EQ(after.count(name), 1u) << name << " went away";
        EXPECT_EQ(after[name], what) << name << " changed";
    }
    for (const auto& [name, what] : after) EXPECT_EQ(before.count(name), 1u) << name << " appeared";
    struct stat st {};
    ASSERT_EQ(::lstat((box.zips / "DEV.ZIP").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace zum::test
