// The archiver stand-in's search for the end record and its rewrite, over any
// bytes: it never reads or writes out of bounds, and a stamp it makes leaves every
// byte before the comment as it was and is found again by the same search.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stamp.hpp"
#include "zip_end.hpp"

namespace {

int file_of(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("archive", 0);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

std::vector<unsigned char> contents(int fd) {
    const off_t size = ::lseek(fd, 0, SEEK_END);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (size > 0 && ::pread(fd, bytes.data(), bytes.size(), 0) != size) std::abort();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte tells how much of the end of the input is the new comment.
    const std::size_t comment_size = data[0] % 64 < size - 1 ? data[0] % 64 : size - 1;
    const std::uint8_t* archive = data + 1;
    const std::size_t archive_size = size - 1 - comment_size;
    const std::vector<unsigned char> comment(archive + archive_size, archive + archive_size + comment_size);

    const int fd = file_of(archive, archive_size);
    pkzip::EndRecord record;
    const pkzip::Found found = pkzip::find_end_record(fd, archive_size, record);
    if (found == pkzip::Found::record && !pkzip::comment_forms_signature(comment)) {
        if (record.pos + pkzip::end_record_size > archive_size) std::abort();
        const std::vector<unsigned char> before = contents(fd);
        const pkzip::StampResult stamped = pkzip::stamp_comment(fd, record, comment);
        const std::vector<unsigned char> after = contents(fd);
        if (!stamped.ok) {
            if (after != before) std::abort();  // a failed stamp puts everything back
        } else {
            const std::size_t kept = record.pos + 20;
            if (after.size() != kept + 2 + comment.size()) std::abort();
            if (std::memcmp(after.data(), before.data(), kept) != 0) std::abort();
            if (after[kept] != (comment.size() & 0xFF) || after[kept + 1] != (comment.size() >> 8)) std::abort();
            if (!comment.empty() && std::memcmp(after.data() + kept + 2, comment.data(), comment.size()) != 0) {
                std::abort();
            }
            pkzip::EndRecord again;
            if (pkzip::find_end_record(fd, after.size(), again) != pkzip::Found::record) std::abort();
            if (again.pos != record.pos) std::abort();
        }
    }
    ::close(fd);
    return 0;
}
