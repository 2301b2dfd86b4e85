// The built zum, the built-in interpreter and the archiver stand-in over a folder
// that someone else filled: archives under every kind of name a Linux file system
// allows and DOS does not. Each archive is stamped exactly once with the comment,
// the archiver is the only program run, nothing outside the archive folder changes,
// and no byte of a name reaches the screen or the log as a control sequence.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_pc.h"
#include "tests/support/zip_archives.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Every name a ZIP archive gets in the hostile folder.
std::vector<std::string> hostile_names() {
    std::vector<std::string> names;
    for (int b = 1; b < 256; ++b) {
        if (b != '/') names.push_back(std::string("a") + static_cast<char>(b) + "b.zip");
    }
    // One family of names a row.
    // clang-format off
    const std::vector<std::string> others = {
        " leading blank.zip", "trailing blank .zip", "two  blanks.zip", " .zip",
        "-z.zip", "--help.zip", "-q -z.zip", "-.zip", "\\C.zip",
        "a.b.c.zip", "a..zip", "x.y.z.w.zip", "dots....zip",
        std::string(196, 'L') + ".zip", std::string(100, 'M') + "." + std::string(95, 'N') + ".zip",
        "Case.zip", "CASE.ZIP", "case.zip", "cAsE.ZiP",
        "a;b.zip", "a&b.zip", "a|b.zip", "$(touch PWNED).zip", "`touch PWNED`.zip", "a>b.zip", "a<b.zip",
        ">PWNED.zip", "<COMMENT.TXT.zip", "'q'.zip", "\"q\".zip", "; touch PWNED.zip", "&& touch PWNED .zip",
        "con.zip", "NUL.ZIP", "prn.zip", "aux.zip", "com1.zip", "lpt1.zip",
        "\x1b[2J\x1b[31mred.zip", "\x1b]0;title\x07.zip", "\x9b" "2J.zip", "\xc2\x9b" "2J.zip",
        "caf\xc3\xa9.zip", "\r\n.zip", "tab\there.zip", "DATA.ZIP", "ok.zip",
    };
    // clang-format on
    for (const auto& name : others) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    for (int i = 1; i <= 30; ++i)
        names.push_back("Summer Photos " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".zip");
    return names;
}

// Names of files that are no archive at all: the stand-in refuses them, naming them.
const std::vector<std::string> kBrokenNames = {"\x1b[2Jbroken.zip",
                                               "\x9b"
                                               "31mbroken.zip",
                                               "bell\x07.zip"};

// The comment: code page 437 box drawing, an escape sequence and C1 bytes, which
// go into the archives byte for byte and never to the screen.
const std::string kComment =
    "\xC9\xCD\xBB Upload folder \x1b[31m\x9b"
    "2J\x07\r\n\xC8\xCD\xBC\r\n";

std::map<std::string, std::string> tree(const fs::path& top) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(top)) {
        const std::string relative = fs::relative(e.path(), top).string();
        files[relative] = e.is_regular_file() ? read_host_file(e.path()) : std::string("<folder>");
    }
    return files;
}

// The byte sequences that would be a terminal command: C0 controls other than the
// line end, DEL, C1 controls as single bytes or in UTF-8, and bytes that are no UTF-8.
std::string control_sequences_in(const std::string& text) {
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7F) {
            found += "control " + hex(std::string(1, static_cast<char>(c))) + " at " + std::to_string(i) + "; ";
        } else if (c >= 0x80) {
            const std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                                       : c >= 0xE0 && c <= 0xEF ? 3
                                       : c >= 0xF0 && c <= 0xF4 ? 4
                                                                : 0;
            bool valid = length > 0 && i + length <= text.size();
            for (std::size_t k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (valid && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) valid = false;
            if (!valid) {
                found += "byte " + hex(std::string(1, static_cast<char>(c))) + " at " + std::to_string(i) + "; ";
            } else {
                i += length - 1;
            }
        }
    }
    return found;
}

// Every archive's comment as Python's zipfile reads it (after its member check), in
// hex, by the name's hex.
std::map<std::string, std::string> archive_comments(const fs::path& folder) {
    const std::string script =
        "import os, sys, zipfile\n"
        "for name in os.listdir(os.fsencode(sys.argv[1])):\n"
        "    try:\n"
        "        z = zipfile.ZipFile(open(os.path.join(os.fsencode(sys.argv[1]), name), 'rb'))\n"
        "        comment = z.comment.hex() if z.testzip() is None else 'bad'\n"
        "    except Exception:\n"
        "        comment = 'unreadable'\n"
        "    print(name.hex(), comment)\n";
    std::map<std::string, std::string> comments;
    std::istringstream lines(run_host_command({.argv = {"python3", "-c", script, folder.string()}}).output);
    std::string name, comment;
    while (lines >> name >> comment) comments[name] = comment;
    return comments;
}

TEST(HostileNames, EachArchiveIsStampedOnceAndNothingElseRunsOrChanges) {
    TempFolder work;
    const fs::path top = work.path() / "start";
    const fs::path zips = top / "ZIPS";
    const fs::path tools = work.path() / "tools";
    const fs::path log = work.path() / "runs.log";
    fs::create_directories(zips);
    fs::create_directories(tools);
    std::ofstream(top / "ZUM.CFG", std::ios::binary) << "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n";
    std::ofstream(top / "COMMENT.TXT", std::ios::binary) << kComment;
    std::ofstream(top / "README.TXT", std::ios::binary) << "outside the archive folder\r\n";

    // One archive made by an independent writer, copied under every name.
    ASSERT_TRUE(make_zip_archive(work.path() / "template.zip"));
    const std::vector<std::string> names = hostile_names();
    for (const auto& name : names) fs::copy_file(work.path() / "template.zip", zips / name);
    for (const auto& name : kBrokenNames) std::ofstream(zips / name) << "no archive at all";

    // zum and, beside it, a PKZIP.EXE that logs each run (its arguments in hex)
    // before it hands over to the stand-in.
    fs::copy_file(ZUM_PATH, tools / "zum");
    fs::permissions(tools / "zum", fs::perms::owner_all);
    std::ofstream(tools / "PKZIP.EXE") << "#!/bin/sh\n{ echo RUN; for a in \"$@\"; do printf '%s' \"$a\" | od -An -tx1 "
                                          "-v | tr -d ' \\n'; echo; done; } >> "
                                       << shell_quote(log.string()) << "\nexec " << shell_quote(ZUM_ARCHIVER_PATH)
                                       << " \"$@\"\n";
    fs::permissions(tools / "PKZIP.EXE", fs::perms::owner_all);

    const auto before = tree(top);
    // zum with nothing of the test's environment but a PATH without the stand-in.
    const HostCommandResult run = run_host_command({.argv = {(tools / "zum").string()},
                                                    .folder = top,
                                                    .environment = {{"PATH", "/usr/bin:/bin"}},
                                                    .inherit_environment = false,
                                                    .time_limit = std::chrono::seconds(300)});
    // The broken files among the names are refused by the archiver as no ZIP
    // archive: the run goes to its end, and says that only such files were refused.
    ASSERT_EQ(run.exit_code, 4) << run.errors;

    // Each archive (and each broken file) handed to the archiver once, as itself.
    std::map<std::string, int> runs;
    int run_count = 0;
    {
        std::ifstream in(log);
        std::string line;
        std::vector<std::string> arguments;
        auto finish = [&] {
            if (run_count == 0) return;
            ASSERT_EQ(arguments.size(), 3u);
            EXPECT_EQ(arguments[0], hex("-z"));
            EXPECT_EQ(arguments[1], hex("-q"));
            ++runs[arguments[2]];
        };
        while (std::getline(in, line)) {
            if (line == "RUN") {
                finish();
                arguments.clear();
                ++run_count;
            } else {
                arguments.push_back(line);
            }
        }
        finish();
    }
    EXPECT_EQ(run_count, static_cast<int>(names.size() + kBrokenNames.size()));
    std::map<std::string, std::string> comments = archive_comments(zips);
    for (const auto& name : names) {
        SCOPED_TRACE(hex(name));
        EXPECT_EQ(runs[hex((zips / name).string())], 1) << name;
        EXPECT_EQ(comments[hex(name)], hex(kComment)) << name;
    }
    for (const auto& name : kBrokenNames) {
        EXPECT_EQ(runs[hex((zips / name).string())], 1) << name;
        EXPECT_EQ(read_host_file(zips / name), "no archive at all");
    }

    // Nothing appeared, went or changed outside the archives' comments.
    const auto after = tree(top);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [path, bytes] : before) {
        ASSERT_TRUE(after.count(path)) << path;
        if (fs::path(path).parent_path() != "ZIPS" || bytes == "no archive at all") {
            EXPECT_EQ(after.at(path), bytes) << path;
        }
    }
    EXPECT_FALSE(fs::exists(work.path() / "PWNED"));
    for (const auto& e : fs::recursive_directory_iterator(work.path())) {
        EXPECT_NE(e.path().filename().string(), "PWNED") << e.path();
    }

    // The screen log and the archiver's messages carry no terminal command.
    const std::string& screen = run.output;
    const std::string& errors = run.errors;
    EXPECT_NE(screen.find("FILE NUMBER"), std::string::npos);
    EXPECT_EQ(control_sequences_in(screen), "");
    EXPECT_EQ(control_sequences_in(errors), "") << errors;
    EXPECT_NE(errors.find("\\x1B[2Jbroken.zip"), std::string::npos) << errors;
    // The summary names them as printable text.
    EXPECT_NE(screen.find("\nzum: refused: \\x1B[2Jbroken.zip: not a ZIP archive\n"), std::string::npos) << screen;
}

}  // namespace
}  // namespace zum::test
