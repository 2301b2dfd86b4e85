// The report channel (tools/pkzip/report.h): with ZUM_ARCHIVER_REPORT naming the write
// end of a real pipe, each way a run can end comes through as its one line, while the
// exit status and the messages stay what they are without the channel; an entry that
// names anything but a pipe's write end, or is no such number, gets nothing written
// and changes nothing.

#include "archive_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "host_command.h"

namespace zum::pkzip::test {
namespace {

// The stand-in's descriptor for the channel in these tests.
constexpr int kChannel = 47;
const Bytes kNewComment = "New.";

// What a case prepares: the command and what it reads, and whatever must last as long
// as the run (a lock held, a file system mounted).
struct Prepared {
    // Exactly one of the two inputs reaches the command: run_prepared passes input_file when it is
    // set and input otherwise. A non-empty skip makes the test skip the case before anything is
    // run.
    std::vector<std::string> argv;
    Bytes input = kNewComment;
    fs::path input_file{};  // standard input from this file instead
    std::map<std::string, std::string> environment{};
    std::shared_ptr<void> held{};
    std::string skip{};  // why the case cannot be made here
};

std::vector<std::string> stamp_argv(const fs::path& archive) { return {PKZIP_PATH, "-z", "-q", archive.string()}; }

Prepared stamp(const fs::path& archive, const Bytes& comment = kNewComment) {
    Prepared p;
    p.argv = stamp_argv(archive);
    p.input = comment;
    return p;
}

// The run, its standard streams, and everything the channel's pipe held at its end.
struct Reported {
    zum::test::HostCommandResult result;
    Bytes line;
};

// Runs the prepared command once. With the channel, a fresh pipe's write end is given to the child
// as descriptor 47 and the environment entry names that number. Nothing reads the pipe until the
// run is over, which works because a report is one short line that fits into the pipe's buffer.
Reported run_prepared(const Prepared& p, bool with_channel) {
    zum::test::HostCommand command;
    command.argv = p.argv;
    if (p.input_file.empty()) command.input_bytes = p.input;
    if (!p.input_file.empty()) command.input = p.input_file;
    command.environment = p.environment;
    command.time_limit = std::chrono::seconds(30);
    int pipe_fds[2] = {-1, -1};
    if (with_channel) {
        // O_CLOEXEC closes both ends when the child executes its program, so the child reaches the
        // pipe through the descriptor listed for it and by no other number.
        EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
        command.environment["ZUM_ARCHIVER_REPORT"] = std::to_string(kChannel);
        command.descriptors = {{kChannel, pipe_fds[1]}};
    }
    Reported reported;
    reported.result = zum::test::run_host_command(command);
    if (with_channel) {
        // The test's own write end has to go before the reading starts: read returns 0 only once
        // no write end is open, so with this one left the loop below would wait for ever.
        close(pipe_fds[1]);
        char buffer[512];
        for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
            reported.line.append(buffer, static_cast<std::size_t>(n));
        close(pipe_fds[0]);
    }
    return reported;
}

// The text with every mention of the folder replaced by "@".
Bytes without(const Bytes& text, const fs::path& folder) {
    Bytes out = text;
    const std::string name = folder.string();
    // The search starts from the front again after each replacement, so it ends only if the
    // folder's name is not empty and does not occur in "@". An absolute path meets both
    // conditions.
    for (std::size_t at; (at = out.find(name)) != Bytes::npos;) out.replace(at, name.size(), "@");
    return out;
}

// Writes a valid archive without a comment and returns its bytes, which the cases then cut, extend
// or alter. It is built in a scratch folder, so that the case's own folder gets the finished file
// and nothing else.
Bytes base(const fs::path& archive) {
    TempFolder scratch;
    const Bytes bare = make_base_archive(scratch / "BARE.ZIP");
    write_bytes(archive, bare);
    return bare;
}

// Keeps what a case must hold until the run is over.
template <typename T>
std::shared_ptr<void> hold(T* thing) {
    // Takes ownership of the object. The deleter casts back to T because a void pointer does not
    // know its type, and the destructor is what unlocks, unmounts or reopens the folder.
    return std::shared_ptr<void>(thing, [](void* p) { delete static_cast<T*>(p); });
}

struct HeldLock {
    explicit HeldLock(const fs::path& archive) : fd(open(archive.c_str(), O_RDWR | O_CLOEXEC)) {
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
    }
    ~HeldLock() { close(fd); }
    int fd;
};

// A small tmpfs of its own, filled up so that no page is left for the journal.
struct FullDisk {
    explicit FullDisk(const fs::path& at) : mount_point(at) {
        fs::create_directory(at);
        // Mounting can be refused even to root, in a container for example. The result is kept so
        // that the case can be skipped and the destructor unmounts only what was mounted.
        mounted = mount("archiver-test", at.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~FullDisk() {
        // The mount has to be gone before the case's folder is removed, since a mount point cannot
        // be deleted. MNT_DETACH takes it out of the tree even if something still has a file open
        // on it.
        if (mounted) umount2(mount_point.c_str(), MNT_DETACH);
    }
    // Writes blocks until the file system takes no more. 256k holds at most 64 blocks of 4,096
    // bytes, less what the archive already uses, so the loop is short. Call it only on a mounted
    // disk: otherwise it would fill the file system below.
    void fill() const {
        const int fd = open((mount_point / "FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const Bytes block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {}
        close(fd);
    }
    fs::path mount_point;
    bool mounted = false;
};

// A folder nobody may write into, the archive in it writable; as root, the stand-in
// runs as nobody (root may write anywhere).
struct ClosedFolder {
    explicit ClosedFolder(const fs::path& at) : folder(at) { fs::create_directory(at); }
    // Restores the write permission: without it, a test not run as root could not delete the
    // archive in the folder during the clean-up.
    ~ClosedFolder() { fs::permissions(folder, fs::perms(0755)); }
    fs::path folder;
};

// The order matters: the archive is written while the folder is still open, the reach of nobody is
// tried next, and the folder is closed last. Closing it first would keep a test without root
// rights from placing the archive.
Prepared read_only_folder(const fs::path& dir) {
    auto* closed = new ClosedFolder(dir / "closed");
    const fs::path archive = closed->folder / "X.ZIP";
    base(archive);
    Prepared p = stamp(archive);
    if (running_as_root()) {
        // The temporary folders are the test's own: nobody may pass through them.
        fs::permissions(dir.parent_path(), fs::perms(0755));
        fs::permissions(dir, fs::perms(0755));
        const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        std::vector<std::string> reach = as_nobody;
        reach.insert(reach.end(), {"test", "-r", archive.string()});
        // Nobody becomes the archive's owner, so the file's mode does not stand in the way and the
        // folder is what gets refused. The trial read shows whether the folders above let nobody
        // through; if not, the run would fail for another reason and the case is skipped.
        if (chown(archive.c_str(), 65534, 65534) != 0 || run(reach).status != 0)
            p.skip = "nobody cannot reach " + archive.string();
        p.argv.insert(p.argv.begin(), as_nobody.begin(), as_nobody.end());
    }
    // Mode 0555 still lets a program list the folder and open the archive in it, but not create a
    // new name there, which the journal would need.
    fs::permissions(closed->folder, fs::perms(0555));
    p.held = hold(closed);
    return p;
}

Prepared no_space(const fs::path& dir) {
    Prepared p;
    if (!running_as_root()) {
        p.skip = "mounting a small file system needs root";
        return p;
    }
    auto* disk = new FullDisk(dir / "mnt");
    // Handed over before the check below, so that the early return for a failed mount also frees
    // the disk.
    p.held = hold(disk);
    if (!disk->mounted) {
        p.skip = "cannot mount a tmpfs here";
        return p;
    }
    // The archive goes in before the filler; on a full disk there would be no room to write it.
    base(disk->mount_point / "X.ZIP");
    disk->fill();
    p.argv = stamp_argv(disk->mount_point / "X.ZIP");
    return p;
}

struct OutcomeCase {
    const char* name;
    std::function<Prepared(const fs::path& dir)> prepare;
    const char* line;
    int status;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

fs::path archive_in(const fs::path& dir) { return dir / "X.ZIP"; }

// The expected line includes its newline. Status 0 goes with "stamped" and "already", 2 with the
// usage error, and 1 with the other refusals and failures.
const OutcomeCase kOutcomeCases[] = {
    {"Stamped",
     [](const fs::path& d) {
         base(archive_in(d));
         return stamp(archive_in(d));
     },
     "stamped\n", 0},
    {"AlreadyCarriesTheComment",
     [](const fs::path& d) {
         const Bytes bare = base(archive_in(d));
         // The end record of a ZIP archive is 22 bytes long when it has no comment, so it starts
         // 22 bytes before the end: at 178 in an archive of 200 bytes. The file then already holds
         // the comment that the run is asked to write.
         write_bytes(archive_in(d), with_comment(bare, bare.size() - 22, kNewComment));
         return stamp(archive_in(d));
     },
     "already\n", 0},
    {"NotAZipArchive",
     [](const fs::path& d) {
         write_bytes(archive_in(d), "Plain text, no archive.\r\n");
         return stamp(archive_in(d));
     },
     "refused: not a ZIP archive\n", 1},
    {"EmptyFile",
     [](const fs::path& d) {
         write_bytes(archive_in(d), "");
         return stamp(archive_in(d));
     },
     "refused: not a ZIP archive\n", 1},
    {"Truncated",
     [](const fs::path& d) {
         const Bytes bare = base(archive_in(d));
         write_bytes(archive_in(d), bare.substr(0, bare.size() / 2));
         return stamp(archive_in(d));
     },
     "refused: truncated archive\n", 1},
    {"NoRecordChecksOut",
     [](const fs::path& d) {
         Bytes bare = base(archive_in(d));
         // Six bytes before the end is byte 16 of the 22-byte end record, the lowest byte of the
         // directory's offset. Adding 7 makes the record point to the wrong place; the cast lets a
         // sum above 255 wrap round.
         bare[bare.size() - 6] = static_cast<char>(bare[bare.size() - 6] + 7);
         write_bytes(archive_in(d), bare + "JUNK");
         return stamp(archive_in(d));
     },
     "refused: no end record that checks out\n", 1},
    {"MoreThanAnArchive",
     [](const fs::path& d) {
         write_bytes(archive_in(d), base(archive_in(d)) + "and the document goes on");
         return stamp(archive_in(d));
     },
     "refused: more than a ZIP archive\n", 1},
    {"ReadOnly",
     [](const fs::path& d) {
         base(archive_in(d));
         fs::permissions(archive_in(d), fs::perms(0444));
         return stamp(archive_in(d));
     },
     "refused: read-only\n", 1},
    {"ReadOnlyFolder", read_only_folder, "refused: read-only folder\n", 1},
    {"CommentTooLong",
     [](const fs::path& d) {
         base(archive_in(d));
         // One byte more than the record's 16-bit comment length can express, which ends at
         // 65,535.
         return stamp(archive_in(d), Bytes(65536, 'x'));
     },
     "refused: comment too long\n", 1},
    {"CommentHoldsTheSignature",
     [](const fs::path& d) {
         base(archive_in(d));
         return stamp(archive_in(d), lit("Before PK\x05\x06 after"));
     },
     "refused: comment would hold an end-record signature\n", 1},
    {"Fifo",
     [](const fs::path& d) {
         EXPECT_EQ(mkfifo(archive_in(d).c_str(), 0666), 0);
         return stamp(archive_in(d));
     },
     "refused: not a regular file\n", 1},
    {"Folder",
     [](const fs::path& d) {
         fs::create_directory(archive_in(d));
         return stamp(archive_in(d));
     },
     "refused: not a regular file\n", 1},
    {"OutsideTheDrive",
     [](const fs::path& d) {
         fs::create_directory(d / "drive");
         base(archive_in(d));
         Prepared p = stamp(archive_in(d));
         // The archive lies beside the folder named here, not in it.
         p.environment["ZUM_ARCHIVER_INSIDE"] = (d / "drive").string();
         return p;
     },
     "refused: outside the drive\n", 1},
    {"JournalInTheWay",
     [](const fs::path& d) {
         base(archive_in(d));
         fs::create_directory(journal_of(archive_in(d)));
         return stamp(archive_in(d));
     },
     "refused: journal in the way\n", 1},
    {"Usage",
     [](const fs::path& d) {
         base(archive_in(d));
         Prepared p = stamp(archive_in(d));
         // Element 0 is the program, so element 1 is the "-z" that stamp_argv put there.
         p.argv.erase(p.argv.begin() + 1);  // no -z
         return p;
     },
     "failed: usage\n", 2},
    {"NoSuchFile", [](const fs::path& d) { return stamp(archive_in(d)); }, "failed: no such file\n", 1},
    {"LinkLoop",
     [](const fs::path& d) {
         // The link's target is its own name, so following it never reaches a file and an open
         // fails with ELOOP. That is a different outcome from a name that does not exist.
         fs::create_symlink("X.ZIP", archive_in(d));
         return stamp(archive_in(d));
     },
     "failed: could not open\n", 1},
    {"CommentUnreadable",
     [](const fs::path& d) {
         base(archive_in(d));
         Prepared p = stamp(archive_in(d));
         p.input_file = d;  // a folder: reading it fails
         return p;
     },
     "failed: could not read the comment\n", 1},
    {"NoSpace", no_space, "failed: no space\n", 1},
    {"FileSizeLimit",
     [](const fs::path& d) {
         base(archive_in(d));
         Prepared p = stamp(archive_in(d), Bytes(2000, 'g'));
         p.argv.insert(p.argv.begin(), {"prlimit", "--fsize=4096:4096", "--"});
         return p;
     },
     "failed: file size limit\n", 1},
    {"Locked",
     [](const fs::path& d) {
         base(archive_in(d));
         Prepared p = stamp(archive_in(d));
         p.held = hold(new HeldLock(archive_in(d)));
         return p;
     },
     "failed: locked by another writer\n", 1},
};

class Report : public ::testing::TestWithParam<OutcomeCase> {};

// The same case is made twice, in a folder of the same name: once run without the
// channel and once with it.
TEST_P(Report, OneLineForTheOutcomeAndNothingElseChanges) {
    const OutcomeCase& c = GetParam();
    TempFolder dir;
    const fs::path folder = dir / "case";
    Reported runs[2];
    // The flag doubles as the index: false fills runs[0], the quiet run, and true fills runs[1].
    for (bool with_channel : {false, true}) {
        fs::create_directory(folder);
        Prepared prepared = c.prepare(folder);
        if (!prepared.skip.empty()) GTEST_SKIP() << prepared.skip;
        runs[with_channel] = run_prepared(prepared, with_channel);
        // Releases the lock, the mount or the closed folder before the folder is deleted; the
        // second round then finds the name free. On a skip, leaving the test destroys the prepared
        // case before the temporary folder, which gives the same order.
        prepared.held.reset();
        fs::permissions(folder, fs::perms(0755));
        fs::remove_all(folder);
    }
    const Reported& quiet = runs[0];
    const Reported& reported = runs[1];
    EXPECT_EQ(reported.line, c.line);
    EXPECT_EQ(reported.result.exit_code, c.status) << reported.result.errors;
    EXPECT_EQ(reported.result.exit_code, quiet.result.exit_code);
    EXPECT_EQ(without(reported.result.errors, folder), without(quiet.result.errors, folder));
    EXPECT_EQ(reported.result.output, quiet.result.output);
    EXPECT_EQ(quiet.line, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Report, ::testing::ValuesIn(kOutcomeCases),
                         [](const auto& test) { return test.param.name; });

// A stamp with the channel entry and the descriptors a case gives the stand-in; what
// arrived where the case looks once it is over.
struct Misuse {
    // The map leads from the number in the child to the test's own descriptor. Those in to_close
    // are closed after the run and before arrived is called; a descriptor that arrived closes
    // itself must not be listed there too.
    std::string entry;
    std::map<int, int> descriptors{};
    std::function<Bytes()> arrived = [] { return Bytes(); };
    std::vector<int> to_close{};
};

// Whatever can be read at once from a descriptor that does not wait.
Bytes readable(int fd) {
    // Without O_NONBLOCK, a read from an open but silent terminal or socket would wait. With it,
    // the read fails at once and ends the loop, so "nothing arrived" is an answer and not a hang.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    Bytes got;
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

// Has no destructor on purpose of use: the numbers are copied into a Misuse, which closes them
// later.
struct PipeEnds {
    PipeEnds() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
    int fds[2];
};

// The pipe really is open at 47 whatever the entry says. A reader that accepted "47x" or "047" as
// 47 would therefore deliver a line, and the case would fail.
Misuse on_the_pipe(const std::string& entry) {
    const PipeEnds p;
    Misuse m{entry, {{kChannel, p.fds[1]}}};
    m.arrived = [r = p.fds[0], w = p.fds[1]] {
        close(w);
        Bytes got = readable(r);
        close(r);
        return got;
    };
    return m;
}

struct MisuseCase {
    const char* name;
    std::function<Misuse(const fs::path& dir)> make;
    Bytes expected_line;  // what must arrive: nothing, but for the one real channel
};

void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }

const MisuseCase kMisuseCases[] = {
    {"ThePipe", [](const fs::path&) { return on_the_pipe("47"); }, "stamped\n"},
    {"ARegularFile",
     [](const fs::path& d) {
         const fs::path file = d / "report.txt";
         const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
         Misuse m{"47", {{kChannel, fd}}};
         m.to_close = {fd};
         m.arrived = [file] { return read_bytes(file); };
         return m;
     },
     ""},
    {"ATerminal",
     [](const fs::path&) {
         // O_NOCTTY keeps the terminal from becoming the test's controlling one. The other side
         // can be opened only after grantpt and unlockpt; what is written to it can be read from
         // the master.
         const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
         EXPECT_GE(master, 0);
         EXPECT_EQ(grantpt(master), 0);
         EXPECT_EQ(unlockpt(master), 0);
         const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
         EXPECT_GE(terminal, 0);
         Misuse m{"47", {{kChannel, terminal}}};
         m.to_close = {terminal};
         m.arrived = [master] {
             Bytes got = readable(master);
             close(master);
             return got;
         };
         return m;
     },
     ""},
    {"ASocket",
     [](const fs::path&) {
         int pair[2];
         EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
         Misuse m{"47", {{kChannel, pair[0]}}};
         m.to_close = {pair[0]};
         m.arrived = [other = pair[1]] {
             Bytes got = readable(other);
             close(other);
             return got;
         };
         return m;
     },
     ""},
    {"ThePipesReadEnd",
     [](const fs::path&) {
         const PipeEnds p;
         // Descriptor 47 is open and is a pipe, but it cannot be written to, so a check for the
         // file type alone would not tell it from the real channel.
         Misuse m{"47", {{kChannel, p.fds[0]}}};
         m.arrived = [r = p.fds[0], w = p.fds[1]] {
             close(w);
             Bytes got = readable(r);
             close(r);
             return got;
         };
         return m;
     },
     ""},
    {"AClosedDescriptor", [](const fs::path&) { return Misuse{"47"}; }, ""},
    // The reader is gone before the run: the write fails, and SIGPIPE must not end it.
    {"AReaderGone",
     [](const fs::path&) {
         const PipeEnds p;
         close(p.fds[0]);
         Misuse m{"47", {{kChannel, p.fds[1]}}};
         m.to_close = {p.fds[1]};
         return m;
     },
     ""},
    {"TrailingLetter", [](const fs::path&) { return on_the_pipe("47x"); }, ""},
    {"LeadingBlank", [](const fs::path&) { return on_the_pipe(" 47"); }, ""},
    {"TrailingBlank", [](const fs::path&) { return on_the_pipe("47 "); }, ""},
    {"PlusSign", [](const fs::path&) { return on_the_pipe("+47"); }, ""},
    {"LeadingZero", [](const fs::path&) { return on_the_pipe("047"); }, ""},
    {"Hexadecimal", [](const fs::path&) { return on_the_pipe("0x2f"); }, ""},
    {"Negative", [](const fs::path&) { return on_the_pipe("-47"); }, ""},
    {"Empty", [](const fs::path&) { return on_the_pipe(""); }, ""},
    // 2^32 + 47: a reader of 32 bits would land on the pipe.
    {"WrapsToTheChannel", [](const fs::path&) { return on_the_pipe("4294967343"); }, ""},
    {"Huge", [](const fs::path&) { return on_the_pipe("99999999999999999999999"); }, ""},
};

class ReportChannel : public ::testing::TestWithParam<MisuseCase> {};

// Whatever the entry is, the stamp itself must succeed: status 0, no message, and the archive with
// its new comment.
TEST_P(ReportChannel, WritesOnlyToAPipeItWasGiven) {
    const MisuseCase& c = GetParam();
    TempFolder dir;
    const fs::path archive = dir / "X.ZIP";
    const Bytes bare = make_base_archive(archive);
    Misuse m = c.make(dir.path());

    zum::test::HostCommand command;
    command.argv = stamp_argv(archive);
    command.input_bytes = kNewComment;
    command.environment = {{"ZUM_ARCHIVER_REPORT", m.entry}};
    command.descriptors = m.descriptors;
    command.time_limit = std::chrono::seconds(30);
    const zum::test::HostCommandResult r = zum::test::run_host_command(command);
    for (int fd : m.to_close) close(fd);

    // Called once, because several of these functions close their descriptors.
    EXPECT_EQ(m.arrived(), c.expected_line);
    // Checked apart from the exit status, so that a run ended by SIGPIPE shows up as such.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(same_bytes(with_comment(bare, bare.size() - 22, kNewComment), read_bytes(archive)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportChannel, ::testing::ValuesIn(kMisuseCases),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace zum::pkzip::test
