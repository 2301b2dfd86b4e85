// One table of end-to-end cases, run on every target: the host's emulated PC,
// ZUM.COM under DOSBox, and ZUM.COM on a real DOS kernel (FreeDOS under QEMU on
// three processors, and under Bochs in three set-ups). One source tree, one table,
// and the places where a target differs for a reason of its own, in kTargets
// (targets.h).
//
// On a DOS machine the archiver is the recording stand-in PKZIP.EXE (it records
// and sets no comment), and SNAP.EXE, run right after zum, keeps the screen, the
// cursor and the current directory. On the host, Z:\COMMAND.COM records the tails
// it is given and runs nothing; what the archiver would see is taken from the tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "driver/batch.h"
#include "driver/screens.h"
#include "hostpc/kernel/dos_files.h"
#include "tests/dos/screen_expect.h"
#include "tests/dos/targets.h"

namespace zum::test {
namespace {

const std::string kComment = "Stamped by the nightly run\r\n\xB0\xB1\xB2 code page 437\r\n";
const std::string kConfig = "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n";

struct EndToEndCase {
    const char* name;
    std::string config;
    bool comment_file;  // C:\COMMENT.TXT
    std::vector<std::string> archives;
    const char* archive_folder;  // a folder on C: or D: whose archives are made
    const char* start;           // the start directory on C:, below its root; ZUM.CFG is there
    ErrorCode error;             // 0: the run ends normally
    std::uint16_t site;          // where the error is reported
    const char* end_directory;
    // The program starts with the prompt on the screen's last row, below 24 rows of
    // text.
    bool prompt_on_last_row = false;
    // The archiver leaves the data segments with limits of 64 KiB behind, as a
    // program that moved memory through HIMEM.SYS may.
    bool child_leaves_64k_limits = false;
};

void PrintTo(const EndToEndCase& test, std::ostream* os) { *os << test.name; }

std::vector<std::string> numbered_archives(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back("A" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ZIP");
    return names;
}

const EndToEndCase kCases[] = {
    {"SeveralArchives", kConfig, true, {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP"}, "C:\\ZIPS", "WORK", 0, 0, "C:\\WORK"},
    {"NoArchive", kConfig, false, {}, "C:\\ZIPS", "WORK", 0, 0, "C:\\WORK"},
    {"MissingCommentFile",
     kConfig,
     false,
     {"ALPHA.ZIP"},
     "C:\\ZIPS",
     "WORK",
     kErrorFileNotFound,
     kSiteOpenComment,
     "C:\\ZIPS"},
    {"LinesEndedByLineFeeds",
     "C:\\ZIPS\nC:\\COMMENT.TXT\n",
     true,
     {"ALPHA.ZIP"},
     "C:\\ZIPS",
     "WORK",
     kErrorEndOfFile,
     kSiteConfigComment,
     "C:\\WORK"},
    {"OneLineWithAComma",
     "C:\\ZIPS,C:\\COMMENT.TXT\r\n",
     true,
     {"ALPHA.ZIP", "BETA.ZIP"},
     "C:\\ZIPS",
     "WORK",
     0,
     0,
     "C:\\WORK"},
    {"StartInASubdirectory",
     "C:\\ARCHIVE\\MAY\r\nC:\\COMMENT.TXT\r\n",
     true,
     {"ALPHA.ZIP", "BETA.ZIP"},
     "C:\\ARCHIVE\\MAY",
     "JOBS\\NIGHTLY",
     0,
     0,
     "C:\\JOBS\\NIGHTLY"},
    {"ArchivesOnASecondDrive",
     "D:\\ZIPS\r\nC:\\COMMENT.TXT\r\n",
     true,
     {"ALPHA.ZIP", "BETA.ZIP"},
     "D:\\ZIPS",
     "WORK",
     0,
     0,
     "C:\\WORK"},
    {"TwelveArchives", kConfig, true, numbered_archives(12), "C:\\ZIPS", "WORK", 0, 0, "C:\\WORK"},
    {"AReportFromTheLastRow",
     kConfig,
     false,
     {"ALPHA.ZIP"},
     "C:\\ZIPS",
     "WORK",
     kErrorFileNotFound,
     kSiteOpenComment,
     "C:\\ZIPS",
     true},
    {"AChildThatLeaves64KiBLimits",
     kConfig,
     true,
     {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP"},
     "C:\\ZIPS",
     "WORK",
     0,
     0,
     "C:\\WORK",
     false,
     true},
    // A comment path that the command line's 124 bytes could cut (more than 93).
    {"ACommentPathTheCommandLineWouldCut",
     "C:\\ZIPS\r\nC:\\" + std::string(90, 'N') + ".TXT\r\n",
     true,
     {"ALPHA.ZIP"},
     "C:\\ZIPS",
     "WORK",
     kErrorUnusableName,
     kSiteOpenComment,
     "C:\\ZIPS"},
};

// A child program as the archiver saw it: its options and archive name, the current
// directory and the screen while it ran; on a DOS machine its whole tail and its
// standard input too, on the host the interpreter's whole tail.
struct ChildSeen {
    std::vector<std::string> archiver_words;  // "-z", "-q", the archive name
    std::string directory;
    TextScreen screen;
    int cursor_row = 0, cursor_column = 0;
    std::string archiver_tail;     // on a DOS machine
    std::string standard_input;    // on a DOS machine
    std::string interpreter_tail;  // on the host
};

// What a run left: the screen, the cursor, the current directory, its children;
// and the screen it started on.
struct Outcome {
    ScreenAndCursor before;
    TextScreen screen;
    int cursor_row = 0, cursor_column = 0;
    std::string directory;
    std::vector<ChildSeen> children;
};

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool on_drive_d(const EndToEndCase& test) { return test.archive_folder[0] == 'D'; }

// The case's files: ZUM.CFG in the start directory, the comment file, the archives.
void lay_out(const TempFolder& c, const TempFolder& d, const EndToEndCase& test) {
    std::string start = test.start;
    std::replace(start.begin(), start.end(), '\\', '/');
    c.write(start + "/ZUM.CFG", test.config);
    if (test.comment_file) c.write("COMMENT.TXT", kComment);
    std::string folder = test.archive_folder + 3;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    make_archives((on_drive_d(test) ? d : c).path() / folder, test.archives);
}

std::string current_directory(TestPc& t) {
    const auto& drives = t.pc().dos().files().drives();
    return std::string(1, static_cast<char>('A' + drives.current())) + ":\\" +
           drives.current_directory(drives.current());
}

// The batch lines that leave the prompt on the last row: 24 rows of text below a
// cleared screen.
std::vector<std::string> fill_rows_above_the_prompt() {
    std::vector<std::string> lines = {"cls"};
    for (int row = 1; row <= 24; ++row) lines.push_back("echo row " + std::to_string(row));
    return lines;
}

Outcome run_on_host(const EndToEndCase& test) {
    TestPc t;
    TempFolder d;
    lay_out(t.drive_c, d, test);
    t.settings.drives[3] = d.path();
    t.settings.start_directory = test.start;
    t.settings.record_commands = true;
    Outcome out;
    if (test.prompt_on_last_row) {
        t.settings.cursor_row = 24;
        t.prepare = [](hostpc::HostPc& pc) {
            for (std::uint32_t row = 1; row <= 24; ++row) {
                const std::string text = "row " + std::to_string(row);
                std::uint8_t* cell = pc.linear_memory(0xB8000 + (row - 1) * 160);
                for (char c : text) {
                    *cell = static_cast<std::uint8_t>(c);
                    cell += 2;
                }
            }
        };
    }
    const auto prepare = t.prepare;
    t.prepare = [&](hostpc::HostPc& pc) {
        if (prepare) prepare(pc);
        std::copy(pc.linear_memory(0xB8000), pc.linear_memory(0xB8000) + 4000, out.before.screen.bytes.begin());
        out.before.cursor_row = t.settings.cursor_row + 1;
        out.before.cursor_column = t.settings.cursor_column + 1;
    };
    t.settings.child_hook = [&](const std::string& tail) {
        ChildSeen child;
        child.interpreter_tail = tail;
        auto words = words_of(tail.substr(1));
        if (words.size() >= 5 && words[0] == "/C" && words[1] == "PKZIP.EXE") {
            child.archiver_words.assign(words.begin() + 2, words.begin() + 5);
        }
        child.directory = current_directory(t);
        child.screen = screen_of(t);
        child.cursor_row = t.cursor_row();
        child.cursor_column = t.cursor_column();
        out.children.push_back(child);
    };
    t.run_program();
    out.screen = screen_of(t);
    out.cursor_row = t.cursor_row();
    out.cursor_column = t.cursor_column();
    out.directory = current_directory(t);
    return out;
}

Outcome run_on_dos(Target target, const EndToEndCase& test) {
    TempFolder c;
    TempFolder d;
    lay_out(c, d, test);
    const auto pc = make_dos_pc(target, c, on_drive_d(test) ? &d : nullptr);
    if (test.child_leaves_64k_limits) {
        std::filesystem::copy_file(dos_build_folder() / "limits" / "PKZIP.EXE", c / "BIN/PKZIP.EXE",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The screen before the run is kept as BEFORE.BIN. ZUM.COM returns 0 in every
    // case, as DOS callers that test ERRORLEVEL expect: after an error report too
    // (the host program's statuses are the host's).
    std::vector<std::string> batch;
    if (test.prompt_on_last_row) batch = fill_rows_above_the_prompt();
    batch.insert(batch.end(), {"C:\\BIN\\SNAP.EXE", "ren C:\\SNAP.BIN BEFORE.BIN", std::string("cd \\") + test.start,
                               "C:\\BIN\\ZUM.COM", "IF ERRORLEVEL 1 ECHO NONZERO>C:\\RCNZ.TXT", "C:\\BIN\\SNAP.EXE"});
    EXPECT_TRUE(pc->run(batch)) << pc->diagnostics();
    // (A shell may make the redirection's file whether the test holds or not.)
    EXPECT_EQ((read_host_file(c / "RCNZ.TXT") + read_host_file(c / "rcnz.txt")).find("NONZERO"), std::string::npos)
        << "ZUM.COM gave DOS a return code other than 0";
    const Snapshot before = pc->snapshot("BEFORE.BIN");
    const Snapshot snap = pc->snapshot();
    EXPECT_TRUE(snap.taken) << "SNAP.EXE left nothing: the program did not come back to DOS\n" << pc->diagnostics();
    Outcome out;
    out.before = {before.screen, before.cursor_row, before.cursor_column};
    out.screen = snap.screen;
    out.cursor_row = snap.cursor_row;
    out.cursor_column = snap.cursor_column;
    out.directory = snap.directory;
    for (const ArchiverRun& run : pc->archiver_runs()) {
        ChildSeen child;
        child.archiver_tail = run.tail;
        child.archiver_words = words_of(run.tail.substr(1, run.tail.size() - 2));
        child.directory = run.directory;
        child.screen = run.screen;
        child.cursor_row = run.cursor_row;
        child.cursor_column = run.cursor_column;
        child.standard_input = run.input_is_device ? "(a device)" : run.standard_input;
        out.children.push_back(child);
    }
    return out;
}

// The progress screen of the last of the archives as a child finds it, drawn by
// the run time on the host after those before it (each screen is cleared in the
// colours the one before left), and the cursor where the drawing stopped.
struct ChildScreen {
    TextScreen screen;
    int cursor_row = 0, cursor_column = 0;
};

ChildScreen progress_screen(const std::vector<std::string>& names) {
    TestPc t;
    t.run([&](Runtime& rt) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            show_progress(rt, value_of(rt, names[i]), static_cast<std::int16_t>(i + 1));
        }
    });
    // The end puts the hardware cursor where the program's own cursor is, as the
    // hand-over to a child does.
    return {screen_of(t), t.cursor_row(), t.cursor_column()};
}

// The credits screen of a normal end, as the host draws it: in the colours the last
// progress screen left, if there was one.
TextScreen credits_screen(bool after_progress) {
    TestPc t;
    t.run([&](Runtime& rt) {
        if (after_progress) show_progress(rt, value_of(rt, "LAST.ZIP"), 1);
        show_credits(rt);
    });
    return screen_of(t);
}

// The row that holds the error report, 0 for none.
int report_row(const TextScreen& screen) {
    for (int row = 25; row >= 1; --row) {
        if (screen.row_text(row).rfind("Error ", 0) == 0) return row;
    }
    return 0;
}

class EndToEnd : public ::testing::TestWithParam<std::tuple<EndToEndCase, Target>> {};

TEST_P(EndToEnd, EndsAsOnTheOtherTargets) {
    const auto& [test, target] = GetParam();
    const Outcome out = target == Target::host ? run_on_host(test) : run_on_dos(target, test);
    SCOPED_TRACE("the screen at the end:\n" + out.screen.text());
    EXPECT_EQ(out.directory, test.end_directory);

    if (test.error == 0) {
        // The credits screen, and the cursor on the row below it.
        expect_screens_equal(out.screen, credits_screen(!test.archives.empty()));
        EXPECT_EQ(out.cursor_row, 18);
        EXPECT_EQ(out.cursor_column, 1);
        EXPECT_EQ(report_row(out.screen), 0);
    } else {
        const int row = report_row(out.screen);
        ASSERT_NE(row, 0) << "no error report on the screen";
        const std::string report = "Error " + std::to_string(test.error) + " at pgm-ctr: " + std::to_string(test.site);
        EXPECT_EQ(out.screen.row_text(row), report);
        for (int column = 1; column <= static_cast<int>(report.size()); ++column) {
            EXPECT_EQ(out.screen.attribute(row, column), 0x07) << "column " << column;
        }
        // The cursor is left just behind the report.
        EXPECT_EQ(out.cursor_row, row);
        EXPECT_EQ(out.cursor_column, static_cast<int>(report.size()) + 1);
        // A start on the last row scrolls, and so does the report's line after it.
        if (test.prompt_on_last_row) {
            EXPECT_EQ(row, 24);
        }
        // Every cell as the host's run time leaves it over the screen the run started
        // on: the report where the program's own rule puts it, nothing else changed.
        SCOPED_TRACE("the screen before the run:\n" + out.before.screen.text());
        expect_screens_equal(out.screen, report_over(out.before, test.error, test.site).screen);
    }

    // Each archive once, in the archive folder, while its own progress screen is
    // shown; the comment path behind the redirection on the host, the comment on the
    // archiver's standard input on a DOS machine.
    ASSERT_EQ(out.children.size(), test.error == 0 ? test.archives.size() : 0u);
    std::vector<std::string> names;
    for (const ChildSeen& child : out.children) {
        ASSERT_EQ(child.archiver_words.size(), 3u);
        EXPECT_EQ(child.archiver_words[0], "-z");
        EXPECT_EQ(child.archiver_words[1], "-q");
        names.push_back(child.archiver_words[2]);
        EXPECT_EQ(child.directory, test.archive_folder);
        if (target == Target::host) {
            const std::string text = "/C PKZIP.EXE -z -q " + names.back() + " < C:\\COMMENT.TXT";
            EXPECT_EQ(child.interpreter_tail, static_cast<char>(text.size()) + text + "\r");
        } else {
            const std::string text = " -z -q " + names.back() + traits_of(target).tail_after_name;
            EXPECT_EQ(child.archiver_tail, static_cast<char>(text.size()) + text + "\r");
            EXPECT_EQ(child.standard_input, kComment);
        }
        SCOPED_TRACE("progress screen of " + names.back());
        const ChildScreen expected = progress_screen(names);
        expect_screens_equal(child.screen, expected.screen);
        EXPECT_EQ(child.cursor_row, expected.cursor_row);
        EXPECT_EQ(child.cursor_column, expected.cursor_column);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, test.error == 0 ? test.archives : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(available_targets(true))),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param).name) + "_" +
                                    traits_of(std::get<1>(param_info.param)).name;
                         });

// ZUM.COM takes its flat segments back after each child program. A copy patched
// not to (keep_child_limits.py) passes every case on a machine that does not
// enforce segment limits; on one that does, the case of a child that leaves 64 KiB
// limits behind stops it at its first access past them, right after that child.
class SegmentLimits : public ::testing::TestWithParam<Target> {};

TEST_P(SegmentLimits, AProgramThatKeepsAChildsLimitsStopsAfterTheChild) {
    TempFolder c;
    c.write("WORK/ZUM.CFG", kConfig);
    c.write("COMMENT.TXT", kComment);
    make_archives(c.path() / "ZIPS", {"ALPHA.ZIP", "BETA.ZIP"});
    const auto pc = make_freedos_pc(GetParam(), c, nullptr, false, 60);
    // The patched copy in the program's place, the child that leaves the limits in
    // the archiver's.
    const auto copy_options = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(dos_build_folder() / "ZUM-KEEPS-CHILD-LIMITS.COM", c / "BIN/ZUM.COM", copy_options);
    std::filesystem::copy_file(dos_build_folder() / "limits" / "PKZIP.EXE", c / "BIN/PKZIP.EXE", copy_options);
    EXPECT_FALSE(pc->run({"cd \\WORK", "C:\\BIN\\ZUM.COM", "C:\\BIN\\SNAP.EXE"}));
    EXPECT_EQ(pc->archiver_runs().size(), 1u);
    EXPECT_FALSE(pc->snapshot().taken) << "the program came back to DOS";
    // The machine ended at once, not at the time limit.
    EXPECT_FALSE(pc->stopped_screen().has_value());
    EXPECT_NE(pc->fatal_message().find("beyond limit"), std::string::npos) << pc->diagnostics();
}

std::vector<Target> targets_that_enforce_segment_limits() {
    std::vector<Target> targets = available_targets(false, true);
    std::erase_if(targets, [](Target t) { return !traits_of(t).enforces_segment_limits; });
    return targets;
}

INSTANTIATE_TEST_SUITE_P(Machines, SegmentLimits, ::testing::ValuesIn(targets_that_enforce_segment_limits()),
                         [](const auto& param_info) { return std::string(traits_of(param_info.param).name); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SegmentLimits);

// The machine on its own: MCHECK.COM answers each of its checks with "ok".
class DosMachine : public ::testing::TestWithParam<Target> {};

TEST_P(DosMachine, PassesItsOwnChecks) {
    TempFolder c;
    const auto pc = make_dos_pc(GetParam(), c, nullptr);
    ASSERT_TRUE(pc->run({"C:\\BIN\\MCHECK.COM > C:\\MCHECK.OUT", "C:\\BIN\\SNAP.EXE"})) << pc->diagnostics();
    std::istringstream answers(c.read("MCHECK.OUT"));
    int checks = 0;
    for (std::string line; std::getline(answers, line); ++checks) {
        EXPECT_EQ(line.substr(line.size() - 4), " ok\r") << line;
    }
    EXPECT_EQ(checks, 15);
    // The child that the check ran got its tail.
    const auto runs = pc->archiver_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].tail, std::string("\x07 MCHECK\r"));
    // It wrote "MACHINE" straight into the text buffer, yellow on blue.
    const Snapshot snap = pc->snapshot();
    EXPECT_EQ(snap.screen.row_text(1).substr(0, 8), "MACHINEX");
    EXPECT_EQ(snap.screen.attribute(1, 1), 0x1E);
}

// The command tails the program hands to the interpreter, byte for byte: COMSPEC
// names the recording stand-in itself, so it receives "/C" and the whole command.
TEST_P(DosMachine, InterpreterReceivesTheCommandTailByteForByte) {
    TempFolder c;
    c.write("WORK/ZUM.CFG", kConfig);
    c.write("COMMENT.TXT", kComment);
    make_archives(c.path() / "ZIPS", {"ALPHA.ZIP", "B.ZIP"});
    const auto pc = make_dos_pc(GetParam(), c, nullptr);
    ASSERT_TRUE(pc->run({"set COMSPEC=C:\\BIN\\PKZIP.EXE", "cd \\WORK", "C:\\BIN\\ZUM.COM", "C:\\BIN\\SNAP.EXE"}))
        << pc->diagnostics();
    const auto runs = pc->archiver_runs();
    ASSERT_EQ(runs.size(), 2u);
    std::vector<std::string> tails;
    for (const auto& run : runs) {
        tails.push_back(run.tail);
        EXPECT_TRUE(run.input_is_device);  // no redirection: nothing interprets the "<"
    }
    std::vector<std::string> expected;
    for (const char* name : {"ALPHA.ZIP", "B.ZIP"}) {
        const std::string text = std::string("/C PKZIP.EXE -z -q ") + name + " < C:\\COMMENT.TXT";
        expected.push_back(static_cast<char>(text.size()) + text + "\r");
    }
    std::sort(tails.begin(), tails.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tails, expected);
    EXPECT_EQ(pc->snapshot().directory, "C:\\WORK");
}

INSTANTIATE_TEST_SUITE_P(Machines, DosMachine, ::testing::ValuesIn(available_targets(false)),
                         [](const auto& param_info) { return std::string(traits_of(param_info.param).name); });

}  // namespace
}  // namespace zum::test
