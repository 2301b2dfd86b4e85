// Running programs, making archives, and the checks of a stamped archive by the peer
// readers (see archive_fixture.h).
#include "tests/archiver/archive_fixture.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/support/host_command.h"

namespace zum::pkzip::test {

// Each program these helpers start from C++ goes through here, so the time limit and the way a
// status is formed hold for every one of them.
RunResult run(const std::vector<std::string>& argv, const Bytes& input, const std::map<std::string, std::string>& env,
              int timeout_s) {
    const zum::test::HostCommandResult done = zum::test::run_host_command(
        {.argv = argv, .input_bytes = input, .environment = env, .time_limit = std::chrono::seconds(timeout_s)});
    RunResult r;
    // A death by signal is folded into the one status as a shell does it: signal 6 gives 134. A
    // crash therefore never reads as exit status 0.
    r.status = done.signal != 0 ? 128 + done.signal : done.exit_code;
    r.out = done.output;
    r.err = done.errors;
    return r;
}

RunResult run_pkzip(const std::vector<std::string>& args, const Bytes& input) {
    std::vector<std::string> argv = {PKZIP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, input);
}

RunResult run_pkzip_stopped(const fs::path& archive, const Bytes& comment, long point) {
    // The point reaches the fault build through its environment, and the status is left to the
    // caller. A caller that wants a certain point counts up from 1 and looks for the point's name
    // in err.
    return run({PKZIP_FAULT_PATH, "-z", "-q", archive.string()}, comment, {{"PKZIP_FAULT_AT", std::to_string(point)}});
}

// The journal lies beside its archive under a hidden name: zips/A.ZIP gives
// zips/.A.ZIP.pkzip-journal.
fs::path journal_of(const fs::path& archive) {
    std::string name(1, '.');  // built by appending: GCC 12 warns on "." + std::string (-Wrestrict)
    name += archive.filename().string();
    name += ".pkzip-journal";
    return archive.parent_path() / name;
}

// Matches more widely than journal_of: any entry with "journal" in its name counts, whichever
// archive it belongs to. The order is the directory's own, so callers must not rely on it.
std::vector<std::string> journals_in(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find("journal") != std::string::npos) found.push_back(name);
    }
    return found;
}

// The script finds args from sys.argv[1] on and input on its standard input.
void python(const std::string& script, const std::vector<std::string>& args, const Bytes& input) {
    std::vector<std::string> argv = {"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run(argv, input, {}, 120);
    // A fatal assertion returns from this function only; the caller carries on after a failed
    // script, with the test already marked as failed.
    ASSERT_EQ(r.status, 0) << "python3 failed:\n" << r.err;
}

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

Bytes read_range(const fs::path& path, std::uint64_t offset, std::uint64_t length) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    Bytes data(length, '\0');
    in.read(data.data(), static_cast<std::streamsize>(length));
    // Cuts the buffer to what was really read: 10 bytes asked for at offset 95 of a 100-byte file
    // give 5, with no zero padding that could pass for data.
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

void write_bytes(const fs::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Low byte first, as ZIP stores its numbers: 2000 (07D0h) becomes D0 07. Bits above the sixteenth
// are dropped.
Bytes le16(std::uint64_t value) {
    return Bytes{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

std::uint16_t get16(const Bytes& data, std::uint64_t pos) {
    // The casts to unsigned char come before the widening: where char is signed, a low byte of D0h
    // would otherwise turn negative and fill the high byte with ones. at() throws if either byte
    // lies past the end.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data.at(pos)) |
                                      static_cast<unsigned char>(data.at(pos + 1)) << 8);
}

// The fixed seed and time stamp give the same members on each call. The archive has no comment, so
// its end record is the last 22 bytes, and callers find it at size - 22.
Bytes make_base_archive(const fs::path& path) {
    // Python writes names as ASCII; the 437 name is patched in afterwards at
    // the same length in both headers, which no checksum covers.
    python(R"(
import random, sys, zipfile
random.seed(437)
stamp = (1994, 6, 1, 12, 0, 0)
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('README.TXT', stamp), 'Read me first.\r\n' * 40,
               compress_type=zipfile.ZIP_DEFLATED)
    z.writestr(zipfile.ZipInfo('DATA.BIN', stamp), bytes(random.randrange(256) for _ in range(3000)))
    z.writestr(zipfile.ZipInfo('GRUN_A.TXT', stamp), 'Name in code page 437.\r\n')
data = open(sys.argv[1], 'rb').read()
assert data.count(b'GRUN_A.TXT') == 2
open(sys.argv[1], 'wb').write(data.replace(b'GRUN_A.TXT', b'GR\x81N_\x84.TXT'))
)",
           {path.string()});
    return read_bytes(path);
}

Bytes with_comment(const Bytes& archive, std::uint64_t record_pos, const Bytes& comment) {
    // Keeps the end record up to its length field at offset 20 and drops the rest, an older
    // comment included. With the record at 3478, 3498 bytes stay, and 2 of length and 2000 of
    // comment make 5500.
    return archive.substr(0, record_pos + 20) + le16(comment.size()) + comment;
}

::testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    // Where one value is the start of the other, the offset reported is the shorter length: "abc"
    // against "abcd" differs at 3.
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    return ::testing::AssertionFailure() << "bytes differ at offset " << i << " (expected " << expected.size()
                                         << " bytes, got " << actual.size() << ")";
}

namespace {

// Python's zipfile copes with data before the archive, which libzip's strict
// mode does not; it tests every member's checksum.
void expect_python_reads(const fs::path& archive, const Bytes& comment, bool contents) {
    // The comment travels on standard input because an argument could not carry a zero byte.
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    if sys.argv[2] == '1':
        bad = z.testzip()
        assert bad is None, 'member fails its check: %r' % bad
    want = sys.stdin.buffer.read()
    assert z.comment == want, 'comment %r, expected %r' % (z.comment[:40], want[:40])
)",
           {archive.string(), contents ? "1" : "0"}, comment);
}

}  // namespace

// The before bytes must start at before_offset of the archive, so that a huge archive needs only
// its tail in memory. A record at 5000 with before_offset 4000 is at 1000 in both buffers;
// before_offset must not exceed record_pos.
void expect_stamped(const fs::path& archive, const Bytes& before, std::uint64_t record_pos, const Bytes& comment,
                    const fs::path& reference, Readers readers, std::uint64_t before_offset) {
    // Fatal, because the offsets below rest on it; it also shows that nothing follows the comment.
    ASSERT_EQ(fs::file_size(archive), record_pos + 22 + comment.size());
    Bytes after = read_range(archive, before_offset, fs::file_size(archive) - before_offset);
    std::uint64_t pos = record_pos - before_offset;
    ASSERT_EQ(after.substr(pos, 4), Bytes("PK\x05\x06", 4));
    // The comparison stops at the length field, so before may carry another comment or none.
    EXPECT_TRUE(same_bytes(before.substr(0, pos + 20), after.substr(0, pos + 20)))
        << "bytes before the end record's length field changed";
    EXPECT_EQ(get16(after, pos + 20), comment.size());
    EXPECT_TRUE(same_bytes(comment, after.substr(pos + 22)));
    if (readers.strict) {
        RunResult r = run({COMMENT_READ_PATH, archive.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(same_bytes(comment, r.out)) << "as read by zip-comment-read";
    }
    if (readers.zipcmp) {
        std::vector<std::string> cmd = {"zipcmp", "-q"};
        if (readers.contents) cmd.push_back("-t");
        cmd.insert(cmd.end(), {reference.string(), archive.string()});
        RunResult r = run(cmd);
        EXPECT_EQ(r.status, 0) << "zipcmp: " << r.out << r.err;
    }
    if (readers.python) expect_python_reads(archive, comment, readers.contents);
}

void expect_members_extract(const fs::path& archive, const fs::path& reference) {
    // Quiet unzip hides its warnings in the exit status as well.
    RunResult r = run({"unzip", "-t", archive.string()});
    EXPECT_EQ(r.status, 0) << "unzip -t: " << r.out << r.err;
    RunResult cmp = run({"zipcmp", "-q", "-t", reference.string(), archive.string()});
    EXPECT_EQ(cmp.status, 0) << "zipcmp: " << cmp.out << cmp.err;
    // testzip also returns None for an archive without members, hence the count.
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    assert len(z.namelist()) > 0
)",
           {archive.string()});
}

void expect_every_reader_opens(const fs::path& archive, const fs::path& reference) {
    // Failures are gathered and asserted once at the end, so one run names every reader that
    // refuses the archive. A reader that is not installed ends the script with an exception, which
    // fails the test too.
    python(R"(
import subprocess, sys, zipfile
archive, reference = sys.argv[1], sys.argv[2]
want = zipfile.ZipFile(reference).namelist()
failed = []
def check(what, argv, expect=None):
    r = subprocess.run(argv, capture_output=True)
    if r.returncode != 0:
        failed.append('%s: exit %d: %s' % (what, r.returncode, (r.stdout + r.stderr)[-300:]))
    elif expect is not None and not expect(r.stdout):
        failed.append('%s: %s' % (what, r.stdout[-300:]))
try:
    with zipfile.ZipFile(archive) as z:
        if z.namelist() != want: failed.append('zipfile: members %r' % z.namelist())
        bad = z.testzip()
        if bad is not None: failed.append('zipfile: %s fails its check' % bad)
except Exception as e:
    failed.append('zipfile: %r' % e)
check('unzip -t', ['unzip', '-t', archive])
check('zipcmp -t', ['zipcmp', '-q', '-t', reference, archive])
check('7zz t', ['7zz', 't', archive], lambda out: b'Everything is Ok' in out)
# bsdtar shows names in code page 437 its own way: the count and the ASCII ones.
ascii_names = sorted(n for n in want if n.isascii())
check('bsdtar -t', ['bsdtar', '-tf', archive],
      lambda out: len(out.splitlines()) == len(want) and
                  set(ascii_names) <= set(out.decode('latin-1').splitlines()))
check('bsdtar -x', ['bsdtar', '-xOf', archive])
assert not failed, '\n'.join(failed)
)",
           {archive.string(), reference.string()});
}

bool running_as_root() { return geteuid() == 0; }

bool strace_works() {
    // Tried once per process and remembered. Tracing a real program shows more than finding strace
    // would, since the system may forbid ptrace.
    static const bool works = run({"strace", "-f", "-qq", "-o", "/dev/null", "true"}).status == 0;
    return works;
}

}  // namespace zum::pkzip::test
