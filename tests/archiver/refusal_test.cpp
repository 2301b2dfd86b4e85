// What the stand-in refuses, and that a refusal leaves the file as it was (and no
// journal beside it).

#include "tests/archiver/archive_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace zum::pkzip::test {
namespace {

// Makes the file to be named as the archive; returns its bytes.
using Setup = std::function<Bytes(const fs::path& archive, const fs::path& dir)>;

Bytes regular(const fs::path& archive, const Bytes& data) {
    write_bytes(archive, data);
    return data;
}

Bytes base(const fs::path& archive, const fs::path& dir) {
    fs::path bare = dir / "BARE.ZIP";
    Bytes data = make_base_archive(bare);
    return regular(archive, data);
}

struct RefusalCase {
    const char* name;
    Setup setup;
    Bytes input;
    const char* reason;  // part of the message on stderr
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusalCases[] = {
    {"NotAnArchive", [](const fs::path& a, const fs::path&) { return regular(a, "Plain text, no archive.\r\n"); },
     "New.", "not a ZIP archive"},
    {"EmptyFile", [](const fs::path& a, const fs::path&) { return regular(a, ""); }, "New.", "empty file"},
    {"TruncatedInTheMiddle",
     [](const fs::path& a, const fs::path& d) {
         Bytes b = base(a, d);
         return regular(a, b.substr(0, b.size() / 2));
     },
     "New.", "truncated"},
    {"TruncatedInTheEndRecord",
     [](const fs::path& a, const fs::path& d) {
         Bytes b = base(a, d);
         return regular(a, b.substr(0, b.size() - 10));
     },
     "New.", "truncated"},
    // The directory offset points into member data, and junk follows.
    {"NoRecordChecksOut",
     [](const fs::path& a, const fs::path& d) {
         Bytes b = base(a, d);
         b[b.size() - 6] = static_cast<char>(b[b.size() - 6] + 7);
         return regular(a, b + "JUNK");
     },
     "New.", "checks out"},
    {"CommentOver65535", base, Bytes(65536, 'x'), "65,535"},
    {"CommentHoldsSignature", base, lit("Before PK\x05\x06 after"), "PK\\5\\6"},
    // A comment of 4B50h bytes puts "PK" in the length field; starting with
    // 05h 06h it would complete the signature.
    {"LengthAndCommentSpellSignature", base, lit("\x05\x06") + Bytes(0x4B50 - 2, 'c'), "PK\\5\\6"},
    {"ReadOnlyEvenForRoot",
     [](const fs::path& a, const fs::path& d) {
         Bytes b = base(a, d);
         fs::permissions(a, fs::perms(0444));
         return b;
     },
     "New.", "read-only"},
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesFileAndReasonAndChangesNothing) {
    const RefusalCase& c = GetParam();
    TempFolder dir;
    fs::path archive = dir / "X.ZIP";
    Bytes before = c.setup(archive, dir.path());
    auto mode = fs::status(archive).permissions();

    RunResult r = run_pkzip({"-z", "-q", archive.string()}, c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(archive.string()), Bytes::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), Bytes::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(same_bytes(before, read_bytes(archive)));
    EXPECT_EQ(fs::status(archive).permissions(), mode);
    EXPECT_TRUE(journals_in(dir.path()).empty()) << "a refusal leaves no journal";
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusal, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& test) { return test.param.name; });

// Neither is opened for reading, so neither can make the program wait; the
// runner kills a program that waits, which fails the status check.
struct NotAFileCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

const NotAFileCase kNotAFileCases[] = {
    {"Folder", [](const fs::path& p) { fs::create_directory(p); }, "folder"},
    {"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }, "not a regular file"},
    {"Missing", [](const fs::path&) {}, "cannot open"},
};

class NotAFile : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(NotAFile, RefusedAtOnce) {
    const NotAFileCase& c = GetParam();
    TempFolder dir;
    fs::path archive = dir / "X.ZIP";
    c.make(archive);
    auto type = fs::symlink_status(archive).type();

    RunResult r = run({PKZIP_PATH, "-z", "-q", archive.string()}, "New.", {}, 10);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(archive.string()), Bytes::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), Bytes::npos) << r.err;
    EXPECT_EQ(fs::symlink_status(archive).type(), type);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotAFile, ::testing::ValuesIn(kNotAFileCases),
                         [](const auto& test) { return test.param.name; });

struct UsageCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the archive
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

const UsageCase kUsageCases[] = {
    {"NoArguments", {}},
    {"NoArchive", {"-z", "-q"}},
    {"NoZ", {"-q", "@"}},
    {"CapitalZ", {"-Z", "-q", "@"}},
    {"OtherOption", {"-z", "-a", "@"}},
    {"JoinedOptions", {"-zq", "@"}},
    {"TwoArchives", {"-z", "-q", "@", "@"}},
    {"DoubleDash", {"-z", "--", "@"}},
    {"LoneDash", {"-z", "-", "@"}},
};

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, ExplainsAndChangesNothing) {
    TempFolder dir;
    fs::path archive = dir / "A.ZIP";
    Bytes before = make_base_archive(archive);
    std::vector<std::string> args;
    for (const auto& a : GetParam().args) args.push_back(a == "@" ? archive.string() : a);

    RunResult r = run_pkzip(args, "New.");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: PKZIP.EXE -z"), Bytes::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(same_bytes(before, read_bytes(archive)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Usage, ::testing::ValuesIn(kUsageCases),
                         [](const auto& test) { return test.param.name; });

// As root every open succeeds, so the program runs as nobody against a
// file it may not write.
TEST(Refusal, CannotOpenForWriting) {
    TempFolder dir;
    fs::path archive = dir / "X.ZIP";
    Bytes before = make_base_archive(archive);
    std::vector<std::string> argv = {PKZIP_PATH, "-z", "-q", archive.string()};
    if (running_as_root()) {
        if (run({"setpriv", "--version"}).status != 0) GTEST_SKIP() << "setpriv is not available";
        fs::permissions(dir.path(), fs::perms(0755));
        fs::permissions(archive, fs::perms(0644));
        const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // The refusal to write needs a file that nobody can reach: a folder above
        // it that is closed to others (a root folder of mode 700, as some
        // containers have) makes every open fail earlier, for another reason.
        std::vector<std::string> reach = as_nobody;
        reach.insert(reach.end(), {"test", "-r", archive.string()});
        if (run(reach).status != 0) GTEST_SKIP() << "nobody cannot reach " << archive << ": a folder above is closed";
        argv.insert(argv.begin(), as_nobody.begin(), as_nobody.end());
    } else {
        // Write permission for the owner only on paper: the mode still has a
        // write bit, but not the read access the program needs first.
        fs::permissions(archive, fs::perms(0200));
    }
    RunResult r = run(argv, "New.");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(running_as_root() ? "cannot open for writing" : "cannot open for reading"), Bytes::npos)
        << r.err;
    fs::permissions(archive, fs::perms(0644));
    EXPECT_TRUE(same_bytes(before, read_bytes(archive)));
}

}  // namespace
}  // namespace zum::pkzip::test
