// One writer at a time: the stand-in holds an exclusive lock on the archive for the
// whole read and write; a second one waits a moment for it and then gives up without
// touching the archive. Two stampings of the same folder at once leave every archive
// with one comment or the other, whole.

#include "tests/archiver/archive_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zum::pkzip::test {
namespace {

using Clock = std::chrono::steady_clock;

// The lock another writer would hold, taken by the test itself.
class HeldLock {
public:
    explicit HeldLock(const fs::path& archive) : fd_(open(archive.c_str(), O_RDWR | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(flock(fd_, LOCK_EX), 0);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

TEST(Lock, AnArchiveLockedByAnotherWriterIsRefusedUnchanged) {
    TempFolder dir;
    const fs::path archive = dir / "A.ZIP";
    const Bytes before = make_base_archive(archive);
    HeldLock lock(archive);

    const auto start = Clock::now();
    const RunResult r = run_pkzip({"-z", "-q", archive.string()}, "New.");
    const auto waited = Clock::now() - start;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(archive.string()), Bytes::npos) << r.err;
    EXPECT_NE(r.err.find("lock"), Bytes::npos) << r.err;
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_TRUE(same_bytes(before, read_bytes(archive)));
    EXPECT_TRUE(journals_in(dir.path()).empty());
}

TEST(Lock, ALockReleasedWithinTheWaitLetsTheStampGoOn) {
    TempFolder dir;
    const fs::path archive = dir / "A.ZIP";
    const Bytes before = make_base_archive(archive);
    HeldLock lock(archive);
    std::thread releaser([&lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        lock.release();
    });
    const RunResult r = run_pkzip({"-z", "-q", archive.string()}, "New.");
    releaser.join();
    EXPECT_EQ(r.status, 0) << r.err;
    expect_stamped(archive, before, before.size() - 22, "New.", archive, {.zipcmp = false});
}

// Two writers go through the same 200 archives at once, in the same order so that they
// meet on each, one with a short comment and one with a long one; a few rounds.
TEST(Lock, TwoStampingsOfTheSameArchivesAtOnceLeaveOneCommentWhole) {
    TempFolder dir;
    constexpr int kArchives = 200;
    python(R"(
import sys, zipfile
for i in range(int(sys.argv[2])):
    with zipfile.ZipFile('%s/A%03d.ZIP' % (sys.argv[1], i), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('one.txt', 'first member\n' * 50)
        z.writestr('two.bin', bytes(range(256)) * 8)
        z.comment = b'old'
)",
           {dir.path().string(), std::to_string(kArchives)});
    const Bytes comments[2] = {"Short comment of writer one.\r\n", Bytes(5000, 'W') + "\r\n"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int failures[2] = {0, 0};
        Bytes errors[2];
        auto writer = [&](int which) {
            for (int i = 0; i < kArchives; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "A%03d.ZIP", i);
                const RunResult r = run_pkzip({"-z", "-q", (dir / name).string()}, comments[which]);
                if (r.status != 0) ++failures[which], errors[which] += r.err;
            }
        };
        std::thread one(writer, 0);
        std::thread two(writer, 1);
        one.join();
        two.join();
        EXPECT_EQ(failures[0] + failures[1], 0) << errors[0] << errors[1];
        python(R"(
import os, subprocess, sys, zipfile
folder, first, second = sys.argv[1], sys.argv[2].encode('latin-1'), sys.argv[3].encode('latin-1')
bad = []
for name in sorted(n for n in os.listdir(folder) if n.endswith('.ZIP')):
    path = os.path.join(folder, name)
    data = open(path, 'rb').read()
    pos = data.rfind(b'PK\x05\x06')
    length = int.from_bytes(data[pos + 20:pos + 22], 'little')
    if pos + 22 + length != len(data):
        bad.append('%s: length field %d, %d bytes follow it' % (name, length, len(data) - pos - 22))
        continue
    with zipfile.ZipFile(path) as z:
        if z.comment not in (first, second): bad.append('%s: comment %r' % (name, z.comment[:40]))
        if z.testzip() is not None or len(z.namelist()) != 2: bad.append('%s: members' % name)
    if subprocess.run(['unzip', '-tqq', path], capture_output=True).returncode != 0:
        bad.append('%s: unzip -t fails' % name)
journals = [n for n in os.listdir(folder) if 'journal' in n]
if journals: bad.append('journals left: %r' % journals)
assert not bad, '\n'.join(bad[:20])
)",
               {dir.path().string(), comments[0], comments[1]});
    }
}

}  // namespace
}  // namespace zum::pkzip::test
