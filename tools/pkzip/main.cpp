// PKZIP.EXE, the archiver stand-in: sets the comment of a ZIP archive from standard
// input, in place, under an exclusive lock and a rollback journal.
//
//   PKZIP.EXE -z [-q] ARCHIVE < COMMENT
//
// Exit status: 0 done, 1 refused or failed (archive unchanged), 2 usage.

#include "check.h"
#include "journal.h"
#include "report.h"
#include "size_limit.h"
#include "stamp.h"
#include "zip_end.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace zum::pkzip {
namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr unsigned char kDosEndOfFile = 0x1A;
// How long a second writer waits for the first one's lock before it gives up.
constexpr auto kLockWait = std::chrono::milliseconds(1500);
constexpr auto kLockPoll = std::chrono::milliseconds(10);

struct Options {
    bool quiet = false;
    bool check = false;  // --check: only tell what a stamp would come to (check.h)
    std::string archive;
};

int usage() {
    std::fputs(
        "usage: PKZIP.EXE -z [-q] ARCHIVE < COMMENT\n"
        "  -z  set the archive comment to standard input, up to its end or a Ctrl-Z\n"
        "  -q  quiet: say nothing on success\n"
        "  --check  only tell what setting the comment would come to; write nothing\n",
        stderr);
    note_reason(Reason::usage);
    return kExitUsage;
}

// Options may come in any order; exactly one archive.
bool parse_options(int argc, char** argv, Options& opt) {
    bool comment = false;
    bool have_archive = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-z") {
            comment = true;
        } else if (arg == "-q") {
            opt.quiet = true;
        } else if (arg == "--check") {
            opt.check = true;
        } else if (arg.empty() || arg[0] == '-' || have_archive) {
            return false;
        } else {
            opt.archive = arg;
            have_archive = true;
        }
    }
    return comment && have_archive;
}

// The name as it may be shown on a terminal: a name is outside input, and a control
// byte in it (ESC, a lone 9Bh, a carriage return) would reach the terminal as a
// command. Such bytes are written as \xNN; valid UTF-8 for printable characters stays.
std::string printable_name(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        std::size_t length = c < 0x80                 ? 1
                             : c >= 0xC2 && c <= 0xDF ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
        bool printable = length == 1 ? c >= 0x20 && c != 0x7F : length > 1 && i + length <= name.size();
        for (std::size_t k = 1; printable && k < length; ++k)
            printable = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
        // U+0080 to U+009F are the C1 controls.
        if (printable && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) printable = false;
        if (!printable) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            ++i;
            continue;
        }
        out.append(name, i, length);
        i += length;
    }
    return out;
}

void say(const std::string& archive, const std::string& text) {
    std::fprintf(stderr, "PKZIP.EXE: %s: %s\n", printable_name(archive).c_str(), text.c_str());
}

int refuse(const std::string& archive, Reason why, const std::string& reason) {
    say(archive, reason + "; archive left unchanged");
    note_reason(why);
    return kExitRefused;
}

// Why a step failed, in words and as the report's reason.
struct Refusal {
    Reason reason = Reason::none;
    std::string text;
};

std::string errno_text(int err) { return std::strerror(err); }

// Reads standard input up to its end or the first Ctrl-Z; one byte more than
// the limit is enough to tell that the comment is too long.
bool read_comment(Bytes& comment, int& err) {
    unsigned char buf[8192];
    while (comment.size() <= kMaxCommentSize) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            return false;
        }
        if (n == 0) break;
        const unsigned char* begin = buf;
        const unsigned char* end = buf + n;
        const unsigned char* stop =
            static_cast<const unsigned char*>(std::memchr(buf, kDosEndOfFile, static_cast<std::size_t>(n)));
        comment.insert(comment.end(), begin, stop != nullptr ? stop : end);
        if (stop != nullptr) break;
    }
    return true;
}

// Only regular files are archives; a FIFO or a folder is refused before
// anything could wait on it.  DOS respects the read-only attribute even for
// its most privileged user, so a mode without any write bit is refused too.
std::string unfit_file(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? "is a folder, not an archive" : "not a regular file";
    if ((st.st_mode & 0222) == 0) return "read-only (no write permission for anyone)";
    return "";
}

Reason unfit_reason(const struct stat& st) {
    return S_ISREG(st.st_mode) ? Reason::read_only : Reason::not_regular_file;
}

std::string find_failure(Found found, const EndRecord& rec) {
    switch (found) {
        case Found::empty_file: return "empty file, not a ZIP archive";
        case Found::not_zip: return "not a ZIP archive";
        case Found::truncated: return "truncated archive: its end of central directory record is missing";
        case Found::no_valid_record: return "no end of central directory record that checks out";
        case Found::more_than_archive:
            return "the file holds more than a ZIP archive: " + std::to_string(rec.trailing) +
                   " bytes that are not padding follow the archive's comment, and stamping it would cut them off";
        case Found::too_costly:
            return "its end record signatures claim more central directory than any archive needs read (a crafted "
                   "file)";
        case Found::read_error: return "cannot read: " + errno_text(errno);
        case Found::record: break;
    }
    return "";
}

Reason find_reason(Found found) {
    switch (found) {
        case Found::empty_file:
        case Found::not_zip: return Reason::not_zip;
        case Found::truncated: return Reason::truncated;
        case Found::no_valid_record: return Reason::no_valid_record;
        case Found::more_than_archive: return Reason::more_than_archive;
        case Found::too_costly: return Reason::crafted;
        case Found::read_error:
        case Found::record: break;
    }
    return Reason::could_not_read;
}

// One writer at a time: a second stand-in on the same archive waits a moment for the
// first and then gives up without touching it. The lock goes with the descriptor.
// An empty answer: locked; otherwise why not.
std::string lock_archive(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return "cannot lock it: " + errno_text(errno);
        if (std::chrono::steady_clock::now() >= deadline)
            return "another program is writing it (its lock was still held after 1.5 seconds)";
        std::this_thread::sleep_for(kLockPoll);
    }
    return "";
}

// A journal found that could not be replayed: for want of space, or of a file size the
// limit allows, or otherwise.
Reason replay_failure(int err) {
    const Reason reason = write_failure(err);
    return reason == Reason::no_space || reason == Reason::file_size_limit ? reason : Reason::journal_unusable;
}

// What the run found of an earlier one: silent unless the archive had to be mended or
// something odd lay in the journal's place. False when the stamp must not go on.
bool settle_journal(int fd, const struct stat& st, const std::string& journal, const Options& opt, int& rc) {
    const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    switch (journal_replay(fd, identity, journal)) {
        case Replay::nothing:
        case Replay::untouched:
        case Replay::finished:
        case Replay::unfinished: return true;
        case Replay::rolled_back:
            say(opt.archive, "an earlier stamp was cut short; its journal put the old comment back");
            return true;
        case Replay::foreign:
            say(opt.archive, "removed a rollback journal that does not belong to the archive as it is");
            return true;
        case Replay::in_the_way:
            rc = refuse(opt.archive, Reason::journal_in_the_way,
                        printable_name(journal) + " is in the way of the rollback journal");
            return false;
        case Replay::failed:
            rc = refuse(opt.archive, replay_failure(errno),
                        "cannot act on the rollback journal " + printable_name(journal) + ": " + errno_text(errno));
            return false;
    }
    return true;
}

// A journal that cannot be created in the folder: the folder is not writable, or the
// write failed.
Reason journal_failure(int err) {
    return err == EACCES || err == EPERM || err == EROFS ? Reason::read_only_folder : write_failure(err);
}

int report_stamp(const StampResult& result, const Options& opt, const Bytes& comment, const std::string& journal) {
    const std::string why = errno_text(result.error);
    switch (result.outcome) {
        case Stamped::done: note_outcome(Outcome::stamped); break;
        case Stamped::already: note_outcome(Outcome::already); break;
        case Stamped::journal_left:
            say(opt.archive,
                "comment set, but its journal could not be removed (" + why + "); the next run removes it");
            note_outcome(Outcome::stamped);
            break;
        case Stamped::no_safe_order:
            return refuse(opt.archive, Reason::comment_signature,
                          "the old and the new comment would hold a second end record signature while the one "
                          "replaces the other");
        case Stamped::journal_failed:
            return refuse(opt.archive, journal_failure(result.error), "cannot write the rollback journal: " + why);
        case Stamped::undone:
            return refuse(opt.archive, write_failure(result.error), "cannot write the comment: " + why);
        case Stamped::broken:
            say(opt.archive, "cannot write the comment: " + why + "; putting the old comment back failed too; " +
                                 printable_name(journal) + " lets the next run do it");
            note_reason(write_failure(result.error));
            return kExitRefused;
    }
    if (!opt.quiet)
        std::printf("PKZIP.EXE: comment of %zu bytes set on %s\n", comment.size(), printable_name(opt.archive).c_str());
    return 0;
}

int stamp_archive(int fd, const std::string& journal, const Options& opt) {
    // lock_archive's last call is flock: errno tells a lock held from one refused.
    if (std::string why = lock_archive(fd); !why.empty())
        return refuse(opt.archive, errno == EWOULDBLOCK || errno == EINTR ? Reason::locked : Reason::could_not_lock,
                      why);
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(opt.archive, Reason::could_not_read, "cannot examine: " + errno_text(errno));
    if (std::string why = unfit_file(st); !why.empty()) return refuse(opt.archive, unfit_reason(st), why);
    int rc = 0;
    if (!settle_journal(fd, st, journal, opt, rc)) return rc;
    if (fstat(fd, &st) != 0) return refuse(opt.archive, Reason::could_not_read, "cannot examine: " + errno_text(errno));

    EndRecord rec;
    Found found = find_end_record(fd, static_cast<std::uint64_t>(st.st_size), rec);
    if (found != Found::record) return refuse(opt.archive, find_reason(found), find_failure(found, rec));

    Bytes comment;
    int err = 0;
    if (!read_comment(comment, err))
        return refuse(opt.archive, Reason::could_not_read_comment, "cannot read the comment: " + errno_text(err));
    if (comment.size() > kMaxCommentSize)
        return refuse(opt.archive, Reason::comment_too_long, "comment longer than 65,535 bytes");
    if (comment_forms_signature(comment))
        return refuse(opt.archive, Reason::comment_signature, "comment would hold the end record signature PK\\5\\6");
    if (record_forms_signature(rec, comment))
        return refuse(opt.archive, Reason::comment_signature,
                      "the end record and the comment would hold a second end record signature");
    if (std::string why = file_size_limit_problem(rec, comment); !why.empty())
        return refuse(opt.archive, Reason::file_size_limit, why);

    const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return report_stamp(stamp_comment(fd, rec, comment, identity, journal), opt, comment, journal);
}

// The archive's path from the folder it must lie in (both with every link resolved
// but the archive's own name), or "" when it lies elsewhere.
std::string path_below(const std::string& folder, const std::string& archive) {
    std::string path = archive;
    if (path.empty() || path[0] != '/') {
        char* here = getcwd(nullptr, 0);
        if (here == nullptr) return "";
        path = std::string(here) + "/" + path;
        std::free(here);
    }
    const std::size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "";
    char* parent = realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
    if (parent == nullptr) return "";
    std::string below = std::string(parent) + "/" + name;
    std::free(parent);
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    if (below.compare(0, prefix.size(), prefix) != 0) return "";
    return below.substr(prefix.size());
}

// The host path of the file an open descriptor names, "" when the host cannot say.
std::string path_of(int fd) {
    char path[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, PATH_MAX);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "";
}

// The archive's path below the folder when it is plainly there as given: absolute,
// the folder's path and a slash before it, and no empty, "." or ".." step after.
// "" otherwise.
std::string plainly_below(const std::string& folder, const std::string& archive) {
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    if (archive.compare(0, prefix.size(), prefix) != 0) return "";
    const std::string below = archive.substr(prefix.size());
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = below.find('/', from);
        const std::string step = below.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (step.empty() || step == "." || step == "..") return "";
        if (slash == std::string::npos) return below;
        from = slash + 1;
    }
}

int open_flags() { return O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC; }

// Opens `below` for writing from the folder open at `top` (openat2), by the given
// rules for links; -1 with errno.
int open_below(int top, const std::string& below, std::uint64_t resolve) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(open_flags());
    how.resolve = resolve;
    return static_cast<int>(syscall(SYS_openat2, top, below.c_str(), &how, sizeof how));
}

// Opens `below` from the folder, following no link at all; -1 with errno when it
// cannot (ELOOP: a link on the way, ENOSYS: no openat2).
int open_without_links(const std::string& folder, const std::string& below) {
    const int top = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return -1;
    const int fd = open_below(top, below, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    const int saved = errno;
    close(top);
    errno = saved;
    return fd;
}

// Opens the archive for writing only inside the folder, whatever link appears on
// the way: the kernel follows each link only while it stays below the folder
// (openat2 with RESOLVE_BENEATH), so a file swapped for a link that leads out
// after the caller looked at it is refused, never followed. Gives the descriptor
// and a path of the file it opened that passes no link below the folder, or -1
// with why.
int open_inside(const std::string& inside, const std::string& archive, std::string& opened, Refusal& why) {
    // The common case, a path that plainly lies in the folder with no link below
    // it, needs no path resolved: the kernel refuses any link on the way, and then
    // the path as given is the file's.
    if (const std::string below = plainly_below(inside, archive); !below.empty()) {
        const int fd = open_without_links(inside, below);
        if (fd >= 0) {
            opened = archive;
            return fd;
        }
        if (errno != ELOOP && errno != ENOSYS && errno != EXDEV) {
            why = {open_failure(errno), "cannot open for writing: " + errno_text(errno)};
            return -1;
        }
    }
    char* real = realpath(inside.c_str(), nullptr);
    if (real == nullptr) {
        why = {Reason::could_not_open, "cannot resolve the folder it must lie in: " + errno_text(errno)};
        return -1;
    }
    const std::string folder = real;
    std::free(real);
    const std::string below = path_below(folder, archive);
    if (below.empty()) {
        why = {Reason::outside_drive, "lies outside the folder it must lie in"};
        return -1;
    }
    const int top = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        why = {Reason::could_not_open, "cannot open the folder it must lie in: " + errno_text(errno)};
        return -1;
    }
    int fd = open_below(top, below, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    // A kernel without openat2: the archive's own name at least is never a link.
    if (fd < 0 && errno == ENOSYS) fd = openat(top, below.c_str(), open_flags() | O_NOFOLLOW);
    const int saved = errno;
    close(top);
    if (fd < 0) {
        why = saved == EXDEV || saved == ELOOP
                  ? Refusal{Reason::outside_drive, "leads out of the folder it must lie in"}
                  : Refusal{open_failure(saved), "cannot open for writing: " + errno_text(saved)};
        return -1;
    }
    opened = path_of(fd);
    if (opened.empty()) {
        close(fd);
        why = {Reason::could_not_open, "cannot tell where it lies"};
        return -1;
    }
    return fd;
}

int run(const Options& opt) {
    // stat first so that a FIFO is never opened; a symbolic link is followed
    // to the archive it names, which is the one stamped.
    struct stat st;
    if (stat(opt.archive.c_str(), &st) != 0)
        return refuse(opt.archive, path_failure(errno), "cannot open: " + errno_text(errno));
    if (std::string why = unfit_file(st); !why.empty()) return refuse(opt.archive, unfit_reason(st), why);

    // Under zum the archive must lie inside the drive's folder (ZUM_ARCHIVER_INSIDE),
    // and the journal lies beside the file that was opened.
    const char* inside = std::getenv("ZUM_ARCHIVER_INSIDE");
    if (inside != nullptr && *inside != 0) {
        std::string opened;
        Refusal why;
        const int fd = open_inside(inside, opt.archive, opened, why);
        if (fd < 0) return refuse(opt.archive, why.reason, why.text);
        int rc = stamp_archive(fd, journal_path_for(opened), opt);
        if (close(fd) != 0 && rc == 0)
            rc = refuse(opt.archive, write_failure(errno), "cannot close: " + errno_text(errno));
        return rc;
    }

    // The journal lies beside the file itself, where a run through any link finds it.
    char* real = realpath(opt.archive.c_str(), nullptr);
    if (real == nullptr)
        return refuse(opt.archive, path_failure(errno), "cannot resolve its path: " + errno_text(errno));
    const std::string journal = journal_path_for(real);
    std::free(real);

    int fd = open(opt.archive.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(opt.archive, open_failure(errno), "cannot open for writing: " + errno_text(errno));
    int rc = stamp_archive(fd, journal, opt);
    if (close(fd) != 0 && rc == 0)
        return refuse(opt.archive, write_failure(errno), "cannot close: " + errno_text(errno));
    return rc;
}

}  // namespace
}  // namespace zum::pkzip

int main(int argc, char** argv) {
    zum::pkzip::ignore_file_size_signal();
    zum::pkzip::open_report_channel();
    zum::pkzip::Options opt;
    const int status = !zum::pkzip::parse_options(argc, argv, opt) ? zum::pkzip::usage()
                       : opt.check                                 ? zum::pkzip::check_archive(opt.archive, opt.quiet)
                                                                   : zum::pkzip::run(opt);
    zum::pkzip::send_report();
    return status;
}
