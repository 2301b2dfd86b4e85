// The built zum over a folder that other people fill (an upload folder), tried as
// an attacker and as an unlucky user would: programs planted where the interpreter
// looks, links that lead out of the drive, too few file descriptors, a log that
// goes away, folders the host will not list, a start folder on no drive, comment
// paths the interpreter could read otherwise than DOS, a crowded environment and
// devices as the comment file. One table of cases, each with its setting and what
// it gives now: the error reported, the message on the console, which archives are
// stamped; then a whole hostile sandbox before and after a run as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_commands.h"
#include "test_pc.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNewComment = "Stamped by zum\r\n";
constexpr const char* kOldComment = "old comment\r\n";
constexpr uid_t kNobody = 65534;

bool running_as_root() { return ::geteuid() == 0; }

// A ZIP archive with one member and a comment, made by Python's zipfile.
void make_archive(const fs::path& archive, const std::string& comment = kOldComment) {
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('hello.txt', 'hello\\n')\n"
        "    z.comment = sys.argv[2].encode('latin-1')\n";
    ASSERT_EQ(run_host_command("python3 -c " + shell_quote(script) + " " + shell_quote(archive.string()) + " " +
                               shell_quote(comment))
                  .exit_code,
              0);
}

// The comment of each archive (by its path), as Python's zipfile reads it after
// its member check; "<unreadable>" for a file that is no readable archive.
std::map<std::string, std::string> comments_of(const std::vector<fs::path>& archives) {
    const std::string script =
        "import sys, zipfile\n"
        "for name in sys.argv[1:]:\n"
        "    try:\n"
        "        z = zipfile.ZipFile(name)\n"
        "        c = z.comment.hex() if z.testzip() is None else 'bad'\n"
        "    except Exception:\n"
        "        c = 'unreadable'\n"
        "    print(c if c else '-')\n";
    std::string command = "python3 -c " + shell_quote(script);
    for (const auto& a : archives) command += " " + shell_quote(a.string());
    std::istringstream lines(run_host_command(command).output);
    std::map<std::string, std::string> comments;
    for (const auto& a : archives) {
        std::string hex;
        lines >> hex;
        std::string bytes;
        if (hex == "unreadable" || hex == "bad") {
            bytes = "<unreadable>";
        } else if (hex != "-") {
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        comments[a.string()] = bytes;
    }
    return comments;
}

// A script that, if it ever runs, leaves the marker behind.
void plant_program(const fs::path& file, const fs::path& marker) {
    std::ofstream(file) << "#!/bin/sh\necho \"$0 $*\" >> " << shell_quote(marker.string()) << "\n";
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// An archiver of the user's own: notes that it ran, then hands over to the stand-in.
void own_archiver(const fs::path& file, const fs::path& ran, const std::string& before_handing_over = "") {
    std::ofstream(file) << "#!/bin/sh\necho run >> " << shell_quote(ran.string()) << "\n"
                        << before_handing_over << "exec " << shell_quote(ZUM_ARCHIVER_PATH) << " \"$@\"\n";
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

void chown_tree(const fs::path& top, uid_t uid) {
    ASSERT_EQ(::lchown(top.c_str(), uid, uid), 0);
    for (const auto& e : fs::recursive_directory_iterator(top)) ASSERT_EQ(::lchown(e.path().c_str(), uid, uid), 0);
}

// The run's folders: start/ holds ZUM.CFG, COMMENT.TXT and the archive folder
// ZIPS/ with A.ZIP and B.ZIP (each with an old comment); outside/ lies outside the
// drive (drive C is start/) with an archive of its own; tools/ is for programs of
// the user's own. A planted program leaves `marker`; the user's archiver notes
// each run in `ran`.
struct Sandbox {
    TempFolder top;
    fs::path start, zips, outside, tools, marker, ran;
    std::vector<fs::path> archives;  // the archives whose comments a case looks at

    Sandbox() {
        fs::permissions(top.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        start = top.path() / "start";
        zips = start / "ZIPS";
        outside = top.path() / "outside";
        tools = top.path() / "tools";
        marker = top.path() / "MARKER";
        ran = top.path() / "RAN";
        fs::create_directories(zips);
        fs::create_directories(outside);
        fs::create_directories(tools);
        config("C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
        std::ofstream(start / "COMMENT.TXT", std::ios::binary) << kNewComment;
        for (const char* name : {"A.ZIP", "B.ZIP"}) add_archive(zips / name);
        make_archive(outside / "SECRET.ZIP");
    }
    void config(const std::string& bytes) const { std::ofstream(start / "ZUM.CFG", std::ios::binary) << bytes; }
    void add_archive(const fs::path& archive) {
        make_archive(archive);
        archives.push_back(archive);
    }
};

// How zum is started.
struct Start {
    bool as_nobody = false;          // switched to uid and gid 65534, start/ made theirs
    std::string path = "/usr/bin:/bin";
    std::string environment;         // further NAME=value words for env
    std::string before;              // shell commands before zum (ulimit)
    std::string descriptors;         // redirections of zum's own descriptors ("3</dev/null")
    bool log_to_head = false;        // zum | head -c 10
};

struct Outcome {
    int exit_code = -1;  // zum's own, through the pipe too
    std::string log;     // standard output: the screens as text
    std::string errors;  // standard error
};

Outcome run_zum(const Sandbox& box, const Start& how) {
    std::string prefix;
    if (how.as_nobody) prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string log = (box.top.path() / "log.txt").string();
    const std::string errors = (box.top.path() / "errors.txt").string();
    const std::string rc = (box.top.path() / "rc.txt").string();
    std::string zum = "env -i PATH=" + shell_quote(how.path) + " " + how.environment + " " + prefix +
                      shell_quote(ZUM_PATH) + " " + how.descriptors;
    if (!how.before.empty()) zum = "sh -c " + shell_quote(how.before + "; exec " + zum);
    std::string command = "cd " + shell_quote(box.start.string()) + " && { timeout 120 " + zum + " 2> " +
                          shell_quote(errors) + "; echo $? > " + shell_quote(rc) + "; }";
    command += how.log_to_head ? " | head -c 10 > " + shell_quote(log) : " > " + shell_quote(log);
    run_host_command(command);
    Outcome out;
    out.log = read_host_file(log);
    out.errors = read_host_file(errors);
    const std::string code = read_host_file(rc);
    if (!code.empty()) out.exit_code = std::stoi(code);
    return out;
}

std::string error_line_of(const std::string& log) {
    const std::size_t at = log.find("Error ");
    if (at == std::string::npos) return "";
    const std::size_t end = log.find(" at", at);
    return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct HostileCase {
    const char* what;
    std::function<void(Sandbox&, Start&)> setup;
    // What the run gives.
    std::string error;             // "Error N" in the log; "" for none
    std::set<std::string> stamped;  // archives (file names) that get the new comment; the others keep the old
    std::string console;           // a message the interpreter writes once per archive; "" for none
    int exit_code = -1;            // checked when not -1
    std::string errors;            // a text standard error holds; "" for none checked
    bool archiver_runs = true;     // whether the user's archiver in tools/ (when set up) may run
    std::string comment = kNewComment;
    std::function<void(const Sandbox&, const Outcome&)> check;  // anything more to look at
    bool needs_root = false;       // a case that switches users, makes device nodes or changes owners
};

void user_archiver_on_path(Sandbox& box, Start& how) {
    own_archiver(box.tools / "PKZIP.EXE", box.ran);
    how.path = box.tools.string() + ":" + how.path;
}

// Lowers zum's own descriptor limit to 3 once the first archive is stamped.
void archiver_that_takes_descriptors_away(Sandbox& box, Start& how) {
    own_archiver(box.tools / "PKZIP.EXE", box.ran, "prlimit --pid $PPID --nofile=3:3\n");
    how.path = box.tools.string() + ":" + how.path;
}

std::string long_alias_path(int levels) {
    std::string path = "C:";
    for (int i = 0; i < levels; ++i) path += "\\AAAAAA~1";
    return path + "\\COMMENT.TXT";
}

// Folders below start/ whose host path passes the host's limit (PATH_MAX) while
// their DOS path, through the aliases, stays short; made with mkdirat, since the
// host cannot name them whole.
void make_deep_folders(const fs::path& start, int levels) {
    int at = ::open(start.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    const std::string name(250, 'a');
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
        const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(at);
        ASSERT_GE(next, 0);
        at = next;
    }
    const int file = ::openat(at, "COMMENT.TXT", O_WRONLY | O_CREAT, 0644);
    ::close(at);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, kNewComment, std::strlen(kNewComment)), static_cast<ssize_t>(std::strlen(kNewComment)));
    ::close(file);
}

const std::vector<HostileCase>& hostile_cases() {
    static const std::vector<HostileCase> cases = {
        // 1. Only the archiver the user chose runs.
        {.what = "a link to xz named pkzip.exe in the archive folder is passed over",
         .setup = [](Sandbox& box, Start&) { fs::create_symlink("/usr/bin/xz", box.zips / "pkzip.exe"); },
         .stamped = {"A.ZIP", "B.ZIP"},
         .check =
             [](const Sandbox& box, const Outcome&) {
                 EXPECT_FALSE(fs::exists(box.zips / "A.ZIP.xz"));
                 EXPECT_FALSE(fs::exists(box.zips / "B.ZIP.xz"));
             }},
        {.what = "a PKZIP.EXE planted in a world-writable archive folder never runs",
         .setup =
             [](Sandbox& box, Start&) {
                 plant_program(box.zips / "PKZIP.EXE", box.marker);
                 fs::permissions(box.zips, fs::perms::all);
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
         .check = [](const Sandbox& box, const Outcome&) { EXPECT_EQ(read_host_file(box.ran), "run\nrun\n"); }},
        {.what = "the user's own PKZIP.EXE on PATH runs before the stand-in beside zum",
         .setup = user_archiver_on_path,
         .stamped = {"A.ZIP", "B.ZIP"},
         .check = [](const Sandbox& box, const Outcome&) { EXPECT_EQ(read_host_file(box.ran), "run\nrun\n"); }},

        // 2. Links stay inside their drive.
        {.what = "an archive name that links out of the drive is never stamped",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_symlink("../../outside/SECRET.ZIP", box.zips / "OUT.ZIP");
                 fs::create_symlink(box.outside / "SECRET.ZIP", box.zips / "ABS.ZIP");
                 box.archives.push_back(box.outside / "SECRET.ZIP");
             },
         .stamped = {"A.ZIP", "B.ZIP"}},
        {.what = "an archive name that links inside the drive is stamped through the link",
         .setup =
             [](Sandbox& box, Start&) {
                 fs::create_directories(box.start / "KEEP");
                 box.add_archive(box.start / "KEEP" / "REAL.ZIP");
                 fs::create_symlink("../KEEP/REAL.ZIP", box.zips / "IN.ZIP");
             },
         .stamped = {"A.ZIP", "B.ZIP", "REAL.ZIP"}},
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
        {.what = "a comment file that links out of the drive cannot be opened",
         .setup =
             [](Sandbox& box, Start&) {
                 std::ofstream(box.outside / "SECRET.TXT") << "secret\r\n";
                 fs::create_symlink(box.outside / "SECRET.TXT", box.start / "SECRET.TXT");
                 box.config("C:\\ZIPS\r\nC:\\SECRET.TXT\r\n");
             },
         .error = "Error 75"},

        // 3. A redirection that cannot be made is never replaced.
        {.what = "with descriptors for the redirection but none to hand it over (ulimit -n 5), no child starts",
         .setup =
             [](Sandbox& box, Start& how) {
                 user_archiver_on_path(box, how);
                 how.before = "ulimit -n 5";
             },
         .console = "Too many open files",
         .archiver_runs = false},
        {.what = "with no descriptor for the redirection (ulimit -n 4), no child starts",
         .setup =
             [](Sandbox& box, Start& how) {
                 user_archiver_on_path(box, how);
                 how.before = "ulimit -n 4";
             },
         .console = "Too many open files",
         .archiver_runs = false},
        {.what = "descriptors that run out during the run are zum's own error 67",
         .setup = archiver_that_takes_descriptors_away,
         .error = "Error 67",
         .stamped = {"A.ZIP"}},

        // 4. A closed log does not stop the run.
        {.what = "zum | head -c 10 stamps every archive, and the archiver starts with SIGPIPE at its default",
         .setup =
             [](Sandbox& box, Start& how) {
                 for (const char* name : {"C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP"}) box.add_archive(box.zips / name);
                 own_archiver(box.tools / "PKZIP.EXE", box.ran,
                              "grep SigIgn /proc/self/status >> " + shell_quote((box.top.path() / "SIG").string()) +
                                  "\n");
                 how.path = box.tools.string() + ":" + how.path;
                 how.log_to_head = true;
             },
         .stamped = {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP"},
         .exit_code = 0,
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

        // 5. A folder that cannot be read is not an empty folder.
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
         .needs_root = true,
         .check_unreadable = true},
    };
    return cases;
}

}  // namespace
}  // namespace zum::test
