// The built zum where a run could report success over a wrong result: a comment
// read from a stream, a comment path the archiver's command line cannot carry,
// names whose extension only begins with "zip", folders that differ only in letter
// case, links that lead out of the archive folder. One table: each row a folder
// and a way to start zum, and what must come of it: which archives carry the new
// comment (every other keeps its own), lines the log holds and must not hold, and
// the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/host_command.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNewComment = "Stamped by zum\r\n";
constexpr fs::perms kFolderMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;

std::string old_comment(const std::string& name) { return "old comment of " + name + "\r\n"; }

// An archive with one member and a comment of its own, made by Python's zipfile.
void make_archive(const fs::path& archive, const std::string& comment) {
    ASSERT_TRUE(make_zip_archive_with_comment(archive, comment)) << archive;
}

// start/ is drive C: ZUM.CFG, COMMENT.TXT and the archive folder ZIPS/; the
// archives a case makes are kept, each with its own old comment.
struct Box {
    TempFolder top{"zum-right"};
    fs::path start = top.path() / "start";
    fs::path zips = start / "ZIPS";
    std::vector<fs::path> archives;
    // What goes on beside the run, until it is told to stop.
    std::function<void(const std::atomic<bool>& stop)> during{};

    Box() {
        fs::create_directories(zips);
        for (const fs::path& p : {top.path(), start, zips}) fs::permissions(p, kFolderMode);
        config("C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
        write(start / "COMMENT.TXT", kNewComment);
    }
    void config(const std::string& bytes) const { write(start / "ZUM.CFG", bytes); }
    static void write(const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    void archive(const fs::path& file) {
        make_archive(file, old_comment(file.filename().string()));
        archives.push_back(file);
    }
    void archives_in_zips(std::initializer_list<const char*> names) {
        for (const char* name : names) archive(zips / name);
    }
};

// zum's standard input: /dev/null (as cron gives it), a file, or a pipe.
enum class Input { none, file, pipe };

struct RightCase {
    const char* what;
    std::function<void(Box&)> setup;
    Input input = Input::none;
    std::string input_bytes{};
    int exit_status = 0;
    bool or_archiver_failed = false;  // or 1 or 3: the archiver refused what was swapped under it
    std::set<std::string> stamped{};  // the archives' file names that carry the new comment
    std::string stamped_with = kNewComment;
    std::vector<std::string> log_has{};
    std::vector<std::string> log_lacks{};
    std::string errors_has{};
};

void PrintTo(const RightCase& c, std::ostream* os) { *os << c.what; }

const std::vector<RightCase>& right_cases() {
    static const std::vector<RightCase> cases = {
        // A comment read from standard input that is no terminal is read once, and
        // every archive gets it; one that held nothing is refused, and no archive's
        // comment is removed for it.
        {.what = "CON from a file given as standard input stamps every archive with it",
         .setup =
             [](Box& box) {
                 box.config("C:\\ZIPS,CON\r\n");
                 box.archives_in_zips({"A.ZIP", "B.ZIP", "C.ZIP"});
             },
         .input = Input::file,
         .input_bytes = "NOTICE from a pipeline step\r\n",
         .stamped = {"A.ZIP", "B.ZIP", "C.ZIP"},
         .stamped_with = "NOTICE from a pipeline step\r\n",
         .log_has = {"run 3: PKZIP.EXE -z -q C.ZIP < CON  -- stamped", "zum: 3 archives: 3 stamped"}},
        {.what = "CON from a pipe stamps every archive with it",
         .setup =
             [](Box& box) {
                 box.config("C:\\ZIPS\r\nCON:\r\n");
                 box.archives_in_zips({"A.ZIP", "B.ZIP", "C.ZIP"});
             },
         .input = Input::pipe,
         .input_bytes = "NOTICE through a pipe\r\n",
         .stamped = {"A.ZIP", "B.ZIP", "C.ZIP"},
         .stamped_with = "NOTICE through a pipe\r\n",
         .log_has = {"zum: 3 archives: 3 stamped"}},
        {.what = "KYBD from a pipe stamps every archive with it",
         .setup =
             [](Box& box) {
                 box.config("C:\\ZIPS\r\nKYBD:\r\n");
                 box.archives_in_zips({"A.ZIP", "B.ZIP", "C.ZIP"});
             },
         .input = Input::pipe,
         .input_bytes = "NOTICE through a pipe\r\n",
         .stamped = {"A.ZIP", "B.ZIP", "C.ZIP"},
         .stamped_with = "NOTICE through a pipe\r\n",
         .log_has = {"run 3: PKZIP.EXE -z -q C.ZIP < KYBD:  -- stamped", "zum: 3 archives: 3 stamped"}},
        {.what = "CON from an empty standard input as cron gives it is refused before the first archive",
         .setup =
             [](Box& box) {
                 box.config("C:\\ZIPS,CON\r\n");
                 box.archives_in_zips({"A.ZIP", "B.ZIP", "C.ZIP"});
             },
         .exit_status = 1,
         .log_has = {"Error 75 at pgm-ctr: 136", "zum: 0 archives"},
         .log_lacks = {"run 1"},
         .errors_has = "zum: standard input, which the comment file CON or KYBD: reads, is no terminal and held "
                       "nothing"},
        {.what = "KYBD from an empty standard input is refused at every archive and changes none",
         .setup =
             [](Box& box) {
                 box.config("C:\\ZIPS\r\nKYBD:\r\n");
                 box.archives_in_zips({"A.ZIP", "B.ZIP"});
             },
         .exit_status = 3,
         .log_has = {"run 1: PKZIP.EXE -z -q A.ZIP < KYBD:  -- failed: could not start: Access denied",
                     "run 2: PKZIP.EXE -z -q B.ZIP < KYBD:  -- failed: could not start: Access denied",
                     "zum: 2 archives: 2 failed"},
         .errors_has = "held nothing"},
        {.what = "CON from an empty pipe is refused before the first archive",
         .setup =
             [](Box& box) {
                 box.config("C:\\ZIPS,CON\r\n");
                 box.archives_in_zips({"A.ZIP"});
             },
         .input = Input::pipe,
         .exit_status = 1,
         .log_has = {"Error 75 at pgm-ctr: 136"}},

        // "*.ZIP" finds the ZIP archives and nothing else.
        {.what = "names whose extension only begins with zip are no ZIP archives",
         .setup =
             [](Box& box) {
                 box.archives_in_zips({"a.zipx", "b.zip~", "d.zip_", "g.zipx", "c.zi p", "backup.zip.old", "k .zip",
                                       "Photos.ZiP", "plain.zip"});
             },
         .stamped = {"k .zip", "Photos.ZiP", "plain.zip"},
         .log_has = {"run 1: PKZIP.EXE -z -q Photos.ZiP < C:\\COMMENT.TXT  -- stamped",
                     "run 2: PKZIP.EXE -z -q K~1.ZIP < C:\\COMMENT.TXT  [K~1.ZIP is \"k .zip\"]  -- stamped",
                     "zum: 3 archives: 3 stamped"},
         .log_lacks = {"run 4", "a.zipx", "b.zip~", "d.zip_", "g.zipx", "c.zi p", "backup.zip.old"}},

        // A comment path the archiver's command line cannot carry whole (it is cut
        // at 124 bytes) is refused before the first archive, and a file planted
        // where the cut would end it is never read.
        {.what = "a comment path longer than the command line carries is refused before the first archive",
         .setup =
             [](Box& box) {
                 std::string folder = "C:";
                 for (int i = 0; i < 10; ++i) folder += "\\ABCDEFGH";
                 folder += "\\A";  // 94 bytes
                 std::string host = folder.substr(3);
                 std::replace(host.begin(), host.end(), '\\', '/');
                 fs::create_directories(box.start / host);
                 Box::write(box.start / host / "COMMENT.TXT", kNewComment);
                 // "PKZIP.EXE -z -q A.ZIP < " and the path's first 100 bytes.
                 Box::write(box.start / host / "COMME", "planted\r\n");
                 box.config("C:\\ZIPS\r\n" + folder + "\\COMMENT.TXT\r\n");
                 box.archives_in_zips({"A.ZIP", "B.ZIP"});
             },
         .exit_status = 1,
         .log_has = {"Error 64 at pgm-ctr: 136", "zum: 0 archives"},
         .log_lacks = {"run 1"},
         .errors_has = "zum: the run ended with Error 64 at pgm-ctr: 136"},
        {.what = "a comment path of 93 bytes reaches the archiver whole",
         .setup =
             [](Box& box) {
                 std::string folder = "C:";
                 for (int i = 0; i < 8; ++i) folder += "\\ABCDEFGH";
                 folder += "\\ABCDEF";  // 81 bytes
                 std::string host = folder.substr(3);
                 std::replace(host.begin(), host.end(), '\\', '/');
                 fs::create_directories(box.start / host);
                 Box::write(box.start / host / "COMMENT.TXT", kNewComment);
                 box.config("C:\\ZIPS\r\n" + folder + "\\COMMENT.TXT\r\n");
                 box.archives_in_zips({"ABCDEFGH.ZIP"});
             },
         .stamped = {"ABCDEFGH.ZIP"},
         .log_has = {"\\ABCDEF\\COMMENT.TXT  -- stamped", "zum: 1 archive: 1 stamped"}},

        // A link is followed only below the folder that holds it: one dropped into
        // the archive folder reaches nothing else on the drive, even when it
        // takes an archive's place during the run.
        {.what = "a link in the archive folder to an archive elsewhere under the start folder is never stamped",
         .setup =
             [](Box& box) {
                 fs::create_directories(box.start / "OTHER");
                 box.archive(box.start / "OTHER" / "X.ZIP");
                 box.archives_in_zips({"A.ZIP"});
                 fs::create_symlink("../OTHER/X.ZIP", box.zips / "IN.ZIP");
             },
         .stamped = {"A.ZIP"},
         .log_has = {"zum: 1 archive: 1 stamped"},
         .log_lacks = {"IN.ZIP"}},
        {.what = "a folder link in the archive folder that leads up is not there",
         .setup =
             [](Box& box) {
                 fs::create_directories(box.start / "OTHER");
                 box.archive(box.start / "OTHER" / "X.ZIP");
                 fs::create_directory_symlink("..", box.zips / "UP");
                 box.config("C:\\ZIPS\\UP\\OTHER\r\nC:\\COMMENT.TXT\r\n");
             },
         .exit_status = 1,
         .log_has = {"Error 76 at pgm-ctr: 106"}},
        {.what = "archives swapped again and again for links to an archive elsewhere on the drive never get it stamped",
         .setup =
             [](Box& box) {
                 fs::create_directories(box.start / "OTHER");
                 box.archive(box.start / "OTHER" / "X.ZIP");
                 box.archives_in_zips({"A.ZIP"});
                 make_archive(box.zips / ".REAL.ZIP", "hidden\r\n");
                 for (int i = 0; i < 10; ++i)
                     fs::create_hard_link(box.zips / ".REAL.ZIP", box.zips / ("F" + std::to_string(i) + ".ZIP"));
                 const fs::path stage = box.top.path() / "stage";
                 fs::create_directories(stage);
                 box.during = [zips = box.zips, stage](const std::atomic<bool>& stop) {
                     for (int n = 0; !stop; ++n) {
                         for (int i = 0; i < 10; ++i) {
                             const fs::path swap = stage / ("swap" + std::to_string(i));
                             std::error_code ignored;
                             if (n % 2 == 0) {
                                 fs::create_symlink("../OTHER/X.ZIP", swap, ignored);
                             } else {
                                 fs::create_hard_link(zips / ".REAL.ZIP", swap, ignored);
                             }
                             fs::rename(swap, zips / ("F" + std::to_string(i) + ".ZIP"), ignored);
                         }
                     }
                 };
             },
         .or_archiver_failed = true,
         .stamped = {"A.ZIP"}},

        // A name that matches several host names differing only in letter case,
        // none of them exactly, is refused, not switched.
        {.what = "an empty folder made beside the archive folder in another letter case is refused",
         .setup =
             [](Box& box) {
                 fs::create_directories(box.start / "uploads");
                 fs::create_directories(box.start / "Uploads");
                 box.archive(box.start / "uploads" / "A.ZIP");
                 box.config("C:\\UPLOADS\r\nC:\\COMMENT.TXT\r\n");
             },
         .exit_status = 1,
         .log_has = {"Error 76 at pgm-ctr: 106", "zum: 0 archives"},
         .errors_has = "the DOS name UPLOADS matches \"Uploads\" and \"uploads\" in "},
        {.what = "either of them is reached by its DOS name",
         .setup =
             [](Box& box) {
                 fs::create_directories(box.start / "uploads");
                 fs::create_directories(box.start / "Uploads");
                 box.archive(box.start / "uploads" / "A.ZIP");
                 box.config("C:\\UPLOAD~2\r\nC:\\COMMENT.TXT\r\n");
             },
         .stamped = {"A.ZIP"},
         .log_has = {"run 1: PKZIP.EXE -z -q A.ZIP < C:\\COMMENT.TXT  -- stamped"}},
        {.what = "one named exactly as DOS writes it is taken",
         .setup =
             [](Box& box) {
                 fs::create_directories(box.start / "UPLOADS");
                 fs::create_directories(box.start / "Uploads");
                 box.archive(box.start / "UPLOADS" / "A.ZIP");
                 box.config("C:\\uploads\r\nC:\\COMMENT.TXT\r\n");
             },
         .stamped = {"A.ZIP"},
         .log_has = {"run 1: PKZIP.EXE -z -q A.ZIP < C:\\COMMENT.TXT  -- stamped"}},
        {.what = "a comment file beside another in another letter case is refused before the first archive",
         .setup =
             [](Box& box) {
                 fs::rename(box.start / "COMMENT.TXT", box.start / "comment.txt");
                 Box::write(box.start / "Comment.txt", "planted\r\n");
                 box.archives_in_zips({"A.ZIP"});
             },
         .exit_status = 1,
         .log_has = {"Error 53 at pgm-ctr: 136"},
         .log_lacks = {"run 1"},
         .errors_has = "the DOS name COMMENT.TXT matches \"Comment.txt\" and \"comment.txt\""},
    };
    return cases;
}

class Rightness : public ::testing::TestWithParam<RightCase> {};

TEST_P(Rightness, GivesTheOutcomeTheTableSays) {
    const RightCase& c = GetParam();
    Box box;
    c.setup(box);
    if (::testing::Test::HasFatalFailure()) return;
    HostCommand command{.argv = {ZUM_PATH}, .folder = box.start};
    if (c.input == Input::file) command.input_bytes = c.input_bytes;
    if (c.input == Input::pipe) {
        const fs::path bytes = box.top.path() / "input";
        Box::write(bytes, c.input_bytes);
        command.argv = shell_line("cat " + shell_quote(bytes.string()) + " | " + shell_quote(ZUM_PATH));
    }
    std::atomic<bool> stop{false};
    std::thread beside([&] {
        if (box.during) box.during(stop);
    });
    const HostCommandResult run = run_host_command(command);
    stop = true;
    beside.join();
    SCOPED_TRACE("log:\n" + run.output + "\nerrors:\n" + run.errors);
    if (c.or_archiver_failed && (run.exit_code == 1 || run.exit_code == 3)) {
        EXPECT_NE(run.errors.find("leads out of the folder it must lie in"), std::string::npos);
    } else {
        EXPECT_EQ(run.exit_code, c.exit_status);
    }
    const std::string log = run.output + run.errors;
    for (const auto& line : c.log_has) EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line;
    for (const auto& text : c.log_lacks) EXPECT_EQ(log.find(text), std::string::npos) << "present: " << text;
    if (!c.errors_has.empty()) {
        EXPECT_NE(run.errors.find(c.errors_has), std::string::npos) << c.errors_has;
    }
    for (const fs::path& archive : box.archives) {
        const std::string name = archive.filename().string();
        EXPECT_EQ(zip_archive_comment(archive), c.stamped.count(name) ? c.stamped_with : old_comment(name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(NoSilentWrongResult, Rightness, ::testing::ValuesIn(right_cases()),
                         [](const ::testing::TestParamInfo<RightCase>& row) { return case_name(row.param.what); });

}  // namespace
}  // namespace zum::test
