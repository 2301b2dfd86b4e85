// An input the fuzz target of the archiver's end record search found a fault
// with, replayed.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/pkzip/stamp.h"
#include "tools/pkzip/zip_end.h"

namespace zum::test {
namespace {

// An end record whose own fields hold the signature: stamping a comment that ends
// where that second signature's record would end makes the searcher take the
// second one afterwards, so the stamp is refused and the file stays as it was.
TEST(FuzzRegression, AStampThatWouldMakeASecondEndRecordIsRefused) {
    // The end record at 30 holds a signature 6 bytes in (its entry count fields);
    // its old comment's last two bytes keep that second record from ending at the
    // end of the file, the new comment's zeros would not.
    std::string archive(30, 'x');
    archive += std::string("PK\x05\x06", 4) + std::string(2, '\0') + std::string("PK\x05\x06", 4) +
               std::string(10, '\0') + std::string("\x06\x00", 2) + std::string(4, '\0') + "xx";
    const std::vector<unsigned char> comment(6, 0);
    const int fd = ::memfd_create("archive", 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, archive.data(), archive.size()), static_cast<ssize_t>(archive.size()));
    pkzip::EndRecord record;
    ASSERT_EQ(pkzip::find_end_record(fd, archive.size(), record), pkzip::Found::record);
    EXPECT_EQ(record.pos, 30u);
    EXPECT_FALSE(pkzip::comment_forms_signature(comment));
    EXPECT_TRUE(pkzip::record_forms_signature(record, comment));
    ::close(fd);
}

}  // namespace
}  // namespace zum::test
