// Helpers shared by the archiver tests: running programs, making archives in
// a temporary folder, and checking a stamped archive with the peer readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace zum::pkzip::test {

namespace fs = std::filesystem;

// Raw bytes; std::string holds any byte, zeros included.
using Bytes = std::string;

// A string literal with any zero bytes inside it, without counting by hand.
template <std::size_t N>
Bytes lit(const char (&text)[N]) {
    return Bytes(text, N - 1);
}

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    Bytes out;
    Bytes err;
};

// Runs a program with the given standard input; it is killed after
// timeout_s seconds so that a program that waits shows up as a failure.
RunResult run(const std::vector<std::string>& argv, const Bytes& input = "",
              const std::map<std::string, std::string>& env = {}, int timeout_s = 30);

RunResult run_pkzip(const std::vector<std::string>& args, const Bytes& input);

// The fault-injection build, stopped at its fault point number `point` (see
// tools/pkzip/fault.h); it exits with status 99 there and names the point on stderr.
RunResult run_pkzip_stopped(const fs::path& archive, const Bytes& comment, long point);

// Where the stand-in keeps the rollback journal of an archive while it stamps it.
fs::path journal_of(const fs::path& archive);

// The names in the folder that look like a rollback journal.
std::vector<std::string> journals_in(const fs::path& folder);

// Runs python3 with the script, arguments and standard input; fails the test
// on error.
void python(const std::string& script, const std::vector<std::string>& args, const Bytes& input = "");

Bytes read_bytes(const fs::path& path);
Bytes read_range(const fs::path& path, std::uint64_t offset, std::uint64_t length);
void write_bytes(const fs::path& path, const Bytes& data);
Bytes le16(std::uint64_t value);
std::uint16_t get16(const Bytes& data, std::uint64_t pos);

// The archiver tests' temporary folders are the project's own.
using zum::test::TempFolder;

// A small archive of three members, one deflated, one stored, one named in
// code page 437 (bytes 81h and 84h), without a comment.  Its end record is
// its last 22 bytes.
Bytes make_base_archive(const fs::path& path);

// The archive with its comment replaced by raw bytes.
Bytes with_comment(const Bytes& archive, std::uint64_t record_pos, const Bytes& comment);

// What a stamped archive must show besides its bytes.
struct Readers {
    bool strict = true;    // zip-comment-read returns the comment
    bool zipcmp = true;    // zipcmp finds the entries unchanged against the reference
    bool python = true;    // Python's zipfile tests every member and reads the comment
    bool contents = true;  // zipcmp and Python also check the members' data
};

// Checks that the archive is the original up to the end record's length
// field, then the new length and the new comment, and nothing after it; then
// asks the readers.  before holds the original from before_offset on, so that
// huge archives are compared by their interesting part only.
void expect_stamped(const fs::path& archive, const Bytes& before, std::uint64_t record_pos, const Bytes& comment,
                    const fs::path& reference, Readers readers = {}, std::uint64_t before_offset = 0);

// Every member extracts with Info-ZIP unzip (without a warning, such as a
// comment that runs past the end), Python's zipfile and libzip, whose entries
// match the reference.
void expect_members_extract(const fs::path& archive, const fs::path& reference);

// Every peer reader opens the archive and finds the reference's members in it, each
// intact: Python's zipfile (every member's checksum), Info-ZIP unzip -t, libzip
// (zipcmp -t against the reference), 7-Zip (7zz t) and libarchive (bsdtar lists the
// same names and extracts every member). Bytes after the comment are allowed (readers
// skip them); a length field that runs past the end is not.
void expect_every_reader_opens(const fs::path& archive, const fs::path& reference);

// Reports the first difference instead of printing megabytes.
::testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual);

bool running_as_root();

// True when strace can trace a program here (a sandbox may forbid ptrace).
bool strace_works();

}  // namespace zum::pkzip::test
