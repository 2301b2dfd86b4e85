// Archives of every layout the stand-in has to find its way through: padding
// after the end record, data before the archive, ZIP64, split and concatenated
// archives; and files that hold an archive with data of their own after it, which
// are refused unchanged.

#include "tests/archiver/archive_fixture.h"

#include <sys/stat.h>

namespace zum::pkzip::test {
namespace {

const Bytes kNewComment = "Stamped by the stand-in.\r\n";

RunResult stamp(const fs::path& archive, const Bytes& comment = kNewComment) {
    return run_pkzip({"-z", "-q", archive.string()}, comment);
}

struct TrailerCase {
    const char* name;
    Bytes old_length;  // the end record's comment length field
    Bytes trailer;     // what follows the field
};

void PrintTo(const TrailerCase& c, std::ostream* os) { *os << c.name; }

// Not "ends where the file ends", yet the central directory checks out; what follows
// the comment is padding (as a transfer in fixed blocks leaves it), or nothing at all
// when the length runs past the end. The new comment replaces it all.
const TrailerCase kTrailerCases[] = {
    {"ZerosAfterRecord", le16(0), Bytes(1000, '\0')},
    {"CtrlZPaddingAfterComment", le16(4), "Old." + Bytes(124, '\x1a')},
    {"MixedPaddingAfterComment", le16(4), "Old." + lit("\x1a\0\x1a\0\0\0\x1a")},
    {"LengthRunsPastEnd", le16(500), "only ten b"},
    {"LengthRunsFarPastEnd", le16(65535), ""},
};

class Trailer : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(Trailer, NewCommentEndsTheFile) {
    const TrailerCase& c = GetParam();
    TempFolder dir;
    Bytes bare = make_base_archive(dir / "BARE.ZIP");
    std::uint64_t record_pos = bare.size() - 22;
    Bytes before = bare.substr(0, record_pos + 20) + c.old_length + c.trailer;
    write_bytes(dir / "A.ZIP", before);

    RunResult r = stamp(dir / "A.ZIP");
    ASSERT_EQ(r.status, 0) << r.err;
    expect_stamped(dir / "A.ZIP", before, record_pos, kNewComment, dir / "BARE.ZIP");
}

INSTANTIATE_TEST_SUITE_P(Cases, Trailer, ::testing::ValuesIn(kTrailerCases),
                         [](const auto& test) { return test.param.name; });

struct ContainerCase {
    const char* name;
    Bytes before;  // what comes before the archive
    Bytes old_comment;
    Bytes after;  // what follows the archive's comment
};

void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.name; }

// A file that holds a ZIP archive somewhere inside it, with the file's own data after
// the archive: stamping would cut that data off.
const ContainerCase kContainerCases[] = {
    {"JunkAfterRecord", "", "", "JUNKJUNK"},
    {"JunkAfterComment", "", "Old.", "and then junk"},
    {"PaddingThenData", "", "Old.", Bytes(300, '\0') + "X"},
    {"ArchiveInsideADocument", "DOCUMENT v2\r\n" + Bytes(700, 'd'), "Embedded.",
     "\r\nThe document goes on after the archive it holds." + Bytes(2000, 'e')},
    {"SelfExtractorWithDataAfter", "MZ" + Bytes(3000, 's'), "", "Overlay data of the program."},
};

class Container : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(Container, RefusedByteForByteUnchanged) {
    const ContainerCase& c = GetParam();
    TempFolder dir;
    Bytes bare = make_base_archive(dir / "BARE.ZIP");
    const Bytes before = c.before + with_comment(bare, bare.size() - 22, c.old_comment) + c.after;
    write_bytes(dir / "A.ZIP", before);

    RunResult r = stamp(dir / "A.ZIP");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds more than a ZIP archive"), Bytes::npos) << r.err;
    EXPECT_TRUE(same_bytes(before, read_bytes(dir / "A.ZIP")));
    EXPECT_TRUE(journals_in(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Container, ::testing::ValuesIn(kContainerCases),
                         [](const auto& test) { return test.param.name; });

TEST(Layout, EmptyArchiveOf22Bytes) {
    TempFolder dir;
    python("import zipfile, sys; zipfile.ZipFile(sys.argv[1], 'w').close()", {(dir / "EMPTY.ZIP").string()});
    Bytes before = read_bytes(dir / "EMPTY.ZIP");
    ASSERT_EQ(before.size(), 22u);

    ASSERT_EQ(stamp(dir / "EMPTY.ZIP").status, 0);
    expect_stamped(dir / "EMPTY.ZIP", before, 0, kNewComment, dir / "EMPTY.ZIP", {.zipcmp = false});
    ASSERT_EQ(stamp(dir / "EMPTY.ZIP", "").status, 0);
    EXPECT_TRUE(same_bytes(before, read_bytes(dir / "EMPTY.ZIP")));
}

Bytes program_stub() {
    Bytes stub = "MZ";
    for (int i = 0; i < 3000; ++i) stub += static_cast<char>((i * 7 + 3) % 251);
    return stub;
}

TEST(Layout, SelfExtractorWithAdjustedOffsets) {
    TempFolder dir;
    Bytes bare = make_base_archive(dir / "BARE.ZIP");
    write_bytes(dir / "SFX.EXE", program_stub() + bare);
    RunResult adjust = run({"zip", "-q", "-A", (dir / "SFX.EXE").string()});
    ASSERT_EQ(adjust.status, 0) << adjust.err;
    Bytes before = read_bytes(dir / "SFX.EXE");
    ASSERT_NE(before.substr(before.size() - 6, 4), bare.substr(bare.size() - 6, 4))
        << "zip -A did not adjust the directory offset";

    ASSERT_EQ(stamp(dir / "SFX.EXE").status, 0);
    expect_stamped(dir / "SFX.EXE", before, before.size() - 22, kNewComment, dir / "BARE.ZIP");
}

// cat stub a.zip: the recorded offsets are short by the stub's size, which
// strict libzip refuses, so Python (which allows for it) reads this one.
TEST(Layout, SelfExtractorWithRawStub) {
    TempFolder dir;
    Bytes bare = make_base_archive(dir / "BARE.ZIP");
    Bytes before = program_stub() + with_comment(bare, bare.size() - 22, "Old comment.");
    write_bytes(dir / "SFX.EXE", before);

    ASSERT_EQ(stamp(dir / "SFX.EXE").status, 0);
    expect_stamped(dir / "SFX.EXE", before, program_stub().size() + bare.size() - 22, kNewComment, dir / "BARE.ZIP",
                   {.strict = false, .zipcmp = false});
}

TEST(Layout, TwoArchivesConcatenated) {
    TempFolder dir;
    Bytes first = make_base_archive(dir / "FIRST.ZIP");
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('SECOND.TXT', 'The second archive.\r\n' * 10)
)",
           {(dir / "SECOND.ZIP").string()});
    Bytes before = first + read_bytes(dir / "SECOND.ZIP");
    write_bytes(dir / "BOTH.ZIP", before);

    // Readers see the second archive, whose record ends the file.
    ASSERT_EQ(stamp(dir / "BOTH.ZIP").status, 0);
    expect_stamped(dir / "BOTH.ZIP", before, before.size() - 22, kNewComment, dir / "SECOND.ZIP",
                   {.strict = false, .zipcmp = false});
}

TEST(Layout, EntryNamesInCodePage437StayByteForByte) {
    TempFolder dir;
    make_base_archive(dir / "A.ZIP");
    ASSERT_EQ(stamp(dir / "A.ZIP").status, 0);
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    info = z.infolist()[2]
    assert info.flag_bits & 0x800 == 0, 'name marked as UTF-8'
    assert info.orig_filename.encode('cp437') == b'GR\x81N_\x84.TXT', info.orig_filename
    assert z.read(info) == b'Name in code page 437.\r\n'
)",
           {(dir / "A.ZIP").string()});
}

TEST(Layout, Zip64WithMoreThan65535Entries) {
    TempFolder dir;
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for i in range(65600):
        z.writestr('F%05d.TXT' % i, b'')
    z.writestr('LAST.TXT', b'last entry\r\n')
)",
           {(dir / "MANY.ZIP").string()});
    fs::copy_file(dir / "MANY.ZIP", dir / "ORIG.ZIP");
    Bytes bare = read_bytes(dir / "MANY.ZIP");
    std::uint64_t record_pos = bare.size() - 22;
    ASSERT_EQ(get16(bare, record_pos + 10), 0xFFFF) << "not marked as ZIP64";
    // Padding after the record: only the ZIP64 records can vouch for it now.
    Bytes before = bare + Bytes(4, '\x1a');
    write_bytes(dir / "MANY.ZIP", before);

    ASSERT_EQ(stamp(dir / "MANY.ZIP").status, 0);
    expect_stamped(dir / "MANY.ZIP", before, record_pos, kNewComment, dir / "ORIG.ZIP");
}

// One stored member of 4 GiB + 1 KiB whose data is a hole in a sparse file,
// so that the directory lies past 4 GiB and needs the ZIP64 records.
const char* const kSparseZip64 = R"(
import struct, sys, zlib
path = sys.argv[1]
size = (4 << 30) + 1024
name = b'HOLE.BIN'
crc, block, left = 0, bytes(1 << 22), size
while left:
    n = min(left, len(block)); crc = zlib.crc32(block[:n], crc); left -= n
local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0, 0, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                    len(name), 20) + name + struct.pack('<HHQQ', 1, 16, size, size)
with open(path, 'wb') as f:
    f.write(local)
    f.seek(size, 1)
    cd_offset = f.tell()
    f.write(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 0, 0, 0, crc, 0xFFFFFFFF,
                        0xFFFFFFFF, len(name), 20, 0, 0, 0, 0, 0) + name +
            struct.pack('<HHQQ', 1, 16, size, size))
    zip64_end = f.tell()
    cd_size = zip64_end - cd_offset
    f.write(struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 1, 1, cd_size, cd_offset))
    f.write(struct.pack('<IIQI', 0x07064b50, 0, zip64_end, 1))
    f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, cd_size, 0xFFFFFFFF, 0))
    # Zeros after the record, so that only the ZIP64 records vouch for it.
    f.write(bytes(100))
)";

TEST(Layout, Zip64Over4GiB) {
    TempFolder dir;
    fs::path archive = dir / "HUGE.ZIP";
    python(kSparseZip64, {archive.string()});
    struct stat st {};
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    if (static_cast<std::uint64_t>(st.st_blocks) * 512 > (1u << 30))
        GTEST_SKIP() << "the file system does not keep holes";
    std::uint64_t size = fs::file_size(archive);
    ASSERT_GT(size, 4ull << 30);
    std::uint64_t record_pos = size - 100 - 22;
    // The member's header, then everything from its data's end on.
    std::uint64_t tail_from = size - 300;
    Bytes head = read_range(archive, 0, 4096);
    Bytes tail = read_range(archive, tail_from, 300);

    ASSERT_EQ(stamp(archive).status, 0);
    EXPECT_TRUE(same_bytes(head, read_range(archive, 0, 4096)));
    expect_stamped(archive, tail, record_pos, kNewComment, archive, {.zipcmp = false, .contents = false}, tail_from);
}

// The last segment of a split archive holds the end record; its disk number
// is not 0.  Python and libzip refuse split archives, so unzip reads the
// comment back.
TEST(Layout, LastSegmentOfSplitArchive) {
    TempFolder dir;
    python(R"(
import random, sys
random.seed(8)
open(sys.argv[1], 'wb').write(bytes(random.randrange(256) for _ in range(150000)))
open(sys.argv[2], 'wb').write(b'A note.\r\n' * 20)
)",
           {(dir / "BIG.BIN").string(), (dir / "NOTE.TXT").string()});
    RunResult split = run({"zip", "-q", "-0", "-j", "-s", "64k", (dir / "SPLIT.ZIP").string(),
                           (dir / "BIG.BIN").string(), (dir / "NOTE.TXT").string()});
    ASSERT_EQ(split.status, 0) << split.err;
    Bytes first = read_bytes(dir / "SPLIT.z01");
    Bytes second = read_bytes(dir / "SPLIT.z02");
    ASSERT_FALSE(first.empty());
    Bytes before = read_bytes(dir / "SPLIT.ZIP");
    std::uint64_t record_pos = before.size() - 22;
    ASSERT_GT(get16(before, record_pos + 4), 0) << "end record is on disk 0";

    // unzip shows line ends its own way, so this comment has none.
    const Bytes comment = "Split archive, last segment.";
    ASSERT_EQ(stamp(dir / "SPLIT.ZIP", comment).status, 0);
    expect_stamped(dir / "SPLIT.ZIP", before, record_pos, comment, dir / "SPLIT.ZIP",
                   {.strict = false, .zipcmp = false, .python = false});
    EXPECT_TRUE(same_bytes(first, read_bytes(dir / "SPLIT.z01")));
    EXPECT_TRUE(same_bytes(second, read_bytes(dir / "SPLIT.z02")));
    RunResult read = run({"unzip", "-qz", (dir / "SPLIT.ZIP").string()});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out.substr(0, comment.size()), comment);
}

}  // namespace
}  // namespace zum::pkzip::test
