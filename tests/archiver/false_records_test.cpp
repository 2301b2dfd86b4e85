// Tails crafted to make the search for the end record expensive: false end records by
// the thousand, each claiming a central directory, in the comment of a real archive.
// The stand-in still finds the real record (the new comment goes after it, every
// member intact); a file whose false records would have it read far more than any
// archive needs is refused unchanged. Their cost is measured by bench/archiver/crafted.sh.

#include "archive_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace zum::pkzip::test {
namespace {

const Bytes kNewComment = "Stamped over false records.\r\n";

Bytes le32(std::uint64_t value) { return le16(value & 0xFFFF) + le16(value >> 16); }
Bytes le64(std::uint64_t value) { return le32(value & 0xFFFFFFFF) + le32(value >> 32); }

Bytes end_record(std::uint64_t entries, std::uint64_t cd_size, std::uint64_t cd_offset) {
    return lit("PK\x05\x06\0\0\0\0") + le16(entries) + le16(entries) + le32(cd_size) + le32(cd_offset) + le16(0);
}

// A central directory header with no name, extra field or comment: the next one
// follows 46 bytes on.
Bytes empty_header() { return lit("PK\x01\x02") + Bytes(42, '\0'); }

// As many false records as the comment holds, back to back after the real record at
// record_pos; the one at p claims a directory of one entry from start_of(p) to p.
template <typename Start>
Bytes false_records(std::uint64_t record_pos, Start start_of) {
    Bytes comment;
    while (comment.size() + 22 <= 65535) {
        const std::uint64_t p = record_pos + 22 + comment.size();
        comment += end_record(1, p - start_of(p), start_of(p));
    }
    return comment;
}

// A stored archive of one member holding `data`, written by Python's zipfile; gives
// the offset of the member's data.
std::uint64_t make_stored(const fs::path& path, const Bytes& data) {
    write_bytes(path.string() + ".data", data);
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    z.writestr(zipfile.ZipInfo('CHAIN.BIN', (1994, 6, 1, 12, 0, 0)), open(sys.argv[2], 'rb').read())
)",
           {path.string(), path.string() + ".data"});
    fs::remove(path.string() + ".data");
    return 30 + 9;  // its local header and name
}

struct CraftedCase {
    const char* name;
    // Makes the archive without a comment at `bare`; gives the crafted comment.
    std::function<Bytes(const fs::path& bare)> make;
};

void PrintTo(const CraftedCase& c, std::ostream* os) { *os << c.name; }

const CraftedCase kCraftedCases[] = {
    // Each false record claims a directory that starts in a member's data.
    {"ClaimsIntoTheMembers",
     [](const fs::path& bare) {
         make_base_archive(bare);
         const std::uint64_t record_pos = fs::file_size(bare) - 22;
         return false_records(record_pos, [](std::uint64_t) { return std::uint64_t{100}; });
     }},
    // The member holds a chain of 20,000 directory headers and each false record's
    // directory starts on it, so each record's walk would cross the whole chain (and
    // the real directory after it) before it failed.
    {"ClaimsOverAChainOfHeaders",
     [](const fs::path& bare) {
         Bytes chain;
         for (int i = 0; i < 20000; ++i) chain += empty_header();
         const std::uint64_t data_at = make_stored(bare, chain);
         const std::uint64_t record_pos = fs::file_size(bare) - 22;
         return false_records(record_pos, [&](std::uint64_t p) { return data_at + 46 * (p % 97); });
     }},
    // False ZIP64 records with their locators, each claiming the real directory where
    // the real one is not, between bare signatures.
    {"FalseZip64Records",
     [](const fs::path& bare) {
         const Bytes archive = make_base_archive(bare);
         const std::uint64_t record_pos = archive.size() - 22;
         const std::uint64_t cd_offset = static_cast<unsigned char>(archive[record_pos + 16]) |
                                         static_cast<unsigned char>(archive[record_pos + 17]) << 8;
         const std::uint64_t cd_size = record_pos - cd_offset;
         Bytes comment;
         for (std::uint64_t i = 0; comment.size() + 56 + 20 + 22 + 4 <= 65535; ++i) {
             const std::uint64_t zip64_at = record_pos + 22 + comment.size();
             comment += lit("PK\x06\x06") + le64(44) + le16(45) + le16(45) + le32(0) + le32(0) + le64(3) + le64(3) +
                        le64(cd_size) + le64(cd_offset + i % 5);
             comment += lit("PK\x06\x07") + le32(0) + le64(i % 2 == 0 ? zip64_at : cd_offset) + le32(1);
             comment += lit("PK\x05\x06\0\0\0\0\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\0\0");
             comment += lit("PK\x05\x06");
         }
         return comment;
     }},
};

class FalseRecords : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(FalseRecords, TheRealRecordTakesTheNewComment) {
    TempFolder dir;
    const fs::path bare = dir / "BARE.ZIP";
    const Bytes comment = GetParam().make(bare);
    const Bytes original = read_bytes(bare);
    const std::uint64_t record_pos = original.size() - 22;
    const Bytes before = with_comment(original, record_pos, comment);
    ASSERT_GT(comment.size(), 65000u);
    write_bytes(dir / "A.ZIP", before);

    const RunResult r = run_pkzip({"-z", "-q", (dir / "A.ZIP").string()}, kNewComment);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_stamped(dir / "A.ZIP", before, record_pos, kNewComment, bare);
}

INSTANTIATE_TEST_SUITE_P(Cases, FalseRecords, ::testing::ValuesIn(kCraftedCases),
                         [](const auto& test) { return test.param.name; });

// An archive stored as the last member of another: its end record lies in the outer
// one's tail too, and its directory checks out, but it does not end the file; the outer
// record takes the comment and the inner archive stays whole.
TEST(FalseRecords, AnArchiveStoredAsTheLastMemberKeepsItsRecord) {
    TempFolder dir;
    const Bytes inner = make_base_archive(dir / "INNER.ZIP");
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    z.writestr(zipfile.ZipInfo('NOTE.TXT', (1994, 6, 1, 12, 0, 0)), 'A note.\r\n')
    z.write(sys.argv[2], 'INNER.ZIP')
)",
           {(dir / "OUTER.ZIP").string(), (dir / "INNER.ZIP").string()});
    const Bytes before = read_bytes(dir / "OUTER.ZIP");
    ASSERT_NE(before.find(inner), Bytes::npos);
    fs::copy_file(dir / "OUTER.ZIP", dir / "ORIG.ZIP");

    const RunResult r = run_pkzip({"-z", "-q", (dir / "OUTER.ZIP").string()}, kNewComment);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_stamped(dir / "OUTER.ZIP", before, before.size() - 22, kNewComment, dir / "ORIG.ZIP");
    EXPECT_NE(read_bytes(dir / "OUTER.ZIP").find(inner), Bytes::npos) << "the inner archive changed";
}

// A thousand false ZIP64 records, each placed by its locator 256 KiB after the last and
// claiming a directory of 64 MiB before it: the walks' first headers alone lie in a
// thousand places, more than twice what the largest directory the stand-in walks
// would take to read. Refused, the file as it was. (A sparse file: the places hold
// nothing but the records.)
TEST(FalseRecordsBeyondTheBudget, RefusedUnchanged) {
    TempFolder dir;
    const fs::path archive = dir / "A.ZIP";
    constexpr std::uint64_t kApart = 256u << 10;
    constexpr std::uint64_t kClaimed = 64u << 20;
    constexpr std::uint64_t kRecords = 1000;
    const std::uint64_t tail_at = kClaimed + (kRecords + 1) * kApart;
    const int fd = open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const auto put = [fd](const Bytes& bytes, std::uint64_t at) {
        return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(bytes.size());
    };
    Bytes tail;
    for (std::uint64_t i = 0; i < kRecords; ++i) {
        const std::uint64_t zip64_at = kClaimed + i * kApart;
        const std::uint64_t locator_at = tail_at + tail.size();
        tail += lit("PK\x06\x07") + le32(0) + le64(zip64_at) + le32(1);
        tail += lit("PK\x05\x06\0\0\0\0\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\0\0");
        EXPECT_TRUE(put(lit("PK\x06\x06") + le64(locator_at - zip64_at - 12) + le16(45) + le16(45) + le32(0) + le32(0) +
                            le64(1) + le64(1) + le64(kClaimed) + le64(0),
                        zip64_at));
    }
    EXPECT_TRUE(put(tail, tail_at));
    close(fd);
    struct stat st {};
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const Bytes end_before = read_range(archive, size - 70000, 70000);

    const RunResult r = run_pkzip({"-z", "-q", archive.string()}, kNewComment);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("a crafted file"), Bytes::npos) << r.err;
    struct stat after {};
    ASSERT_EQ(stat(archive.c_str(), &after), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(after.st_size), size);
    EXPECT_EQ(after.st_mtim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    EXPECT_TRUE(same_bytes(end_before, read_range(archive, size - 70000, 70000)));
    EXPECT_TRUE(journals_in(dir.path()).empty());
}

}  // namespace
}  // namespace zum::pkzip::test
