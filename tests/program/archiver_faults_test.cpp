// The built zum with the real interpreter over archives whose stamp fails: the
// archiver stopped at any of its fault points (in the middle of and after each write,
// around each sync and each step of its journal), and a disk with no space left.
// Every member of every archive stays readable (unzip -t and Python's zipfile,
// members and their checksums as before), the archives whose stamp was not hit get
// the comment, and the run goes on to the end; the next run, its journals hidden from
// the archive search, stamps every archive and leaves no journal behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_pc.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

const std::string kComment = "Stamped after a fault: forty bytes long.\r\n";

// Per archive: its members with their checksums, whether unzip -t passes, and the
// comment, as one line.
std::map<std::string, std::string> archive_states(const fs::path& folder) {
    const std::string script =
        "import os, sys, zipfile, subprocess\n"
        "for name in sorted(os.listdir(sys.argv[1])):\n"
        "    path = os.path.join(sys.argv[1], name)\n"
        "    if not name.endswith('.ZIP'): continue\n"
        "    t = subprocess.run(['unzip', '-tqq', path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
        "    try:\n"
        "        z = zipfile.ZipFile(path)\n"
        "        members = ','.join('%s:%08x' % (i.filename, i.CRC) for i in z.infolist())\n"
        "        ok = z.testzip() is None\n"
        "        comment = z.comment.hex()\n"
        "    except Exception as e:\n"
        "        members, ok, comment = 'unreadable', False, ''\n"
        "    print(name, members, 'unzip-ok' if t.returncode == 0 else 'unzip-fails', ok, comment or '-')\n";
    std::map<std::string, std::string> states;
    std::istringstream lines(run_host_command({.argv = {"python3", "-c", script, folder.string()}}).output);
    std::string line;
    while (std::getline(lines, line)) states[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    return states;
}

std::string members_of(const std::string& state) { return state.substr(0, state.find(' ')); }

bool make_archive(const fs::path& archive, const std::string& old_comment) {
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('one.txt', 'first member\\n' * 50)\n"
        "    z.writestr('two.bin', bytes(range(256)) * 8)\n"
        "    z.comment = sys.argv[2].encode()\n";
    return run_host_command({.argv = {"python3", "-c", script, archive.string(), old_comment}}).exit_code == 0;
}

// A start folder with ZUM.CFG and the comment, an archive folder, and beside zum a
// PKZIP.EXE that logs the archive it is given, sets the fault planned for it (plan:
// lines of "NAME PKZIP_FAULT_AT=POINT") and hands over to the fault-injecting build of
// the stand-in.
struct Stage {
    TempFolder work;
    fs::path top = work.path() / "start";
    fs::path tools = work.path() / "tools";
    fs::path plan = work.path() / "plan";
    fs::path log = work.path() / "archives-given";

    Stage() {
        fs::create_directories(top);
        fs::create_directories(tools);
        std::ofstream(top / "ZUM.CFG", std::ios::binary) << "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n";
        std::ofstream(top / "COMMENT.TXT", std::ios::binary) << kComment;
        std::ofstream(plan) << "";
        fs::copy_file(ZUM_PATH, tools / "zum");
        std::ofstream(tools / "PKZIP.EXE")
            << "#!/bin/sh\necho \"$3\" >> " << shell_quote(log.string()) << "\nfault=$(grep \"^$(basename \"$3\") \" "
            << shell_quote(plan.string()) << " | cut -d' ' -f2)\n[ -n \"$fault\" ] && export \"$fault\"\nexec "
            << shell_quote(ZUM_ARCHIVER_FAULT_PATH) << " \"$@\"\n";
        fs::permissions(tools / "PKZIP.EXE", fs::perms::owner_all);
    }
    // zum with nothing of the test's environment but a PATH without the stand-in.
    HostCommandResult run() const {
        return run_host_command({.argv = {(tools / "zum").string()},
                                 .folder = top,
                                 .environment = {{"PATH", "/usr/bin:/bin"}},
                                 .inherit_environment = false,
                                 .time_limit = std::chrono::seconds(300)});
    }
};

std::string comment_hex(const std::string& comment) {
    std::ostringstream hex;
    for (unsigned char c : comment) hex << std::hex << (c < 16 ? "0" : "") << static_cast<int>(c);
    return hex.str();
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), std::string::npos, end) == 0;
}

TEST(ArchiverFaults, AnInterruptionAtEveryStepLeavesEveryMemberReadableAndTheRunGoesOn) {
    Stage stage;
    const fs::path zips = stage.top / "ZIPS";
    fs::create_directories(zips);
    // Archives whose comment grows (none before) and shrinks (a long one before),
    // each with its own fault; points past the last one of a stamp do not hit.
    std::ofstream plan(stage.plan);
    std::vector<std::string> names;
    for (int point = 1; point <= 18; ++point) {
        for (const char* kind : {"G", "S"}) {
            const std::string name = std::string(kind) + (point < 10 ? "0" : "") + std::to_string(point) + ".ZIP";
            ASSERT_TRUE(make_archive(zips / name, *kind == 'G' ? "" : std::string(300, 'o')));
            plan << name << " PKZIP_FAULT_AT=" << point << '\n';
            names.push_back(name);
        }
    }
    ASSERT_TRUE(make_archive(zips / "ZCLEAN.ZIP", "old"));
    names.push_back("ZCLEAN.ZIP");
    plan.close();
    const auto before = archive_states(zips);
    ASSERT_EQ(before.size(), names.size());

    const HostCommandResult run = stage.run();
    // The interrupted stamps are archiver runs that failed; the run went on to its end.
    EXPECT_EQ(run.exit_code, 3);
    const auto after = archive_states(zips);
    int stamped = 0;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.count(name));
        EXPECT_EQ(members_of(after.at(name)), members_of(before.at(name)));
        EXPECT_NE(after.at(name).find(" unzip-ok True "), std::string::npos) << after.at(name);
        if (ends_with(after.at(name), comment_hex(kComment))) ++stamped;
    }
    // The last archive has no fault, and the points a stamp does not reach leave
    // some of the others stamped as well; the interrupted ones are not.
    EXPECT_NE(after.at("ZCLEAN.ZIP").find(" True "), std::string::npos);
    EXPECT_GT(stamped, 1);
    EXPECT_LT(stamped, static_cast<int>(names.size()));

    // Without faults the next run finds the journals the cut stamps left, never as
    // archives: each archive it hands over ends with the comment and without a journal.
    // (That the search delivers every archive while journals go away beside them is
    // the search's own guarantee, not the archiver's.)
    std::ofstream(stage.plan) << "";
    fs::remove(stage.log);
    EXPECT_EQ(stage.run().exit_code, 0);
    const auto again = archive_states(zips);
    std::ifstream given(stage.log);
    std::string line;
    int handed = 0;
    while (std::getline(given, line)) {
        SCOPED_TRACE(line);
        ++handed;
        const std::string name = fs::path(line).filename().string();
        ASSERT_TRUE(again.count(name));
        EXPECT_EQ(members_of(again.at(name)), members_of(before.at(name)));
        EXPECT_NE(again.at(name).find(" unzip-ok True "), std::string::npos) << again.at(name);
        EXPECT_TRUE(ends_with(again.at(name), comment_hex(kComment))) << again.at(name);
        EXPECT_FALSE(fs::exists(zips / ("." + name + ".pkzip-journal")));
    }
    EXPECT_GT(handed, static_cast<int>(names.size()) / 2);
}

TEST(ArchiverFaults, NoSpaceLeftRefusesTheStampsAndTheRunGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: mounting the small file system needs root";
    Stage stage;
    const fs::path zips = stage.top / "ZIPS";
    fs::create_directories(zips);
    if (::mount("zum-hardening", zips.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{zips};
    // A comment of two pages and more: the growing stamp needs pages the disk has not.
    const std::string comment(9000, 'c');
    std::ofstream(stage.top / "COMMENT.TXT", std::ios::binary) << comment;
    ASSERT_TRUE(make_archive(zips / "A_GROWS.ZIP", ""));
    ASSERT_TRUE(make_archive(zips / "B_SHRINKS.ZIP", std::string(12000, 'o')));
    {
        std::ofstream filler(zips / "FILLER", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {}
    }
    const auto before = archive_states(zips);
    const HostCommandResult run = stage.run();
    EXPECT_EQ(run.exit_code, 3) << "both archiver runs failed";
    EXPECT_NE(run.errors.find("No space left on device"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("zum: 2 archiver runs of 2 failed"), std::string::npos) << run.errors;
    // Neither leaves room for the stamp's journal: both are refused and stay as they were.
    const auto after = archive_states(zips);
    EXPECT_EQ(after.at("A_GROWS.ZIP"), before.at("A_GROWS.ZIP"));
    EXPECT_EQ(after.at("B_SHRINKS.ZIP"), before.at("B_SHRINKS.ZIP"));
}

}  // namespace
}  // namespace zum::test
