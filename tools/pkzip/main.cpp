// PKZIP.EXE, the archiver stand-in: sets the comment of a ZIP archive from standard
// input, in place, under an exclusive lock and a rollback journal.
//
//   PKZIP.EXE -z [-q] ARCHIVE < COMMENT
//
// Exit status: 0 done, 1 refused or failed (archive unchanged), 2 usage.

#include "tools/pkzip/check.h"
#include "tools/pkzip/comment_input.h"
#include "tools/pkzip/containment.h"
#include "tools/pkzip/journal.h"
#include "tools/pkzip/printable.h"
#include "tools/pkzip/report.h"
#include "tools/pkzip/size_limit.h"
#include "tools/pkzip/stamp.h"
#include "tools/pkzip/zip_end.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

void say(const std::string& archive, const std::string& text) {
    std::fprintf(stderr, "PKZIP.EXE: %s: %s\n", printable_name(archive).c_str(), text.c_str());
}

int refuse(const std::string& archive, Reason why, const std::string& reason) {
    say(archive, reason + "; archive left unchanged");
    note_reason(why);
    return kExitRefused;
}

int refuse(const std::string& archive, const Refusal& why) { return refuse(archive, why.reason, why.text); }

std::string errno_text(int err) { return std::strerror(err); }

// Only regular files are archives; a FIFO or a folder is refused before
// anything could wait on it.
std::string unfit_file(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? "is a folder, not an archive" : "not a regular file";
    return "";
}

// DOS respects the read-only attribute even for its most privileged user, so an
// archive whose mode has no write bit is not written (nor need it be, when it already
// carries the comment).
bool read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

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

// One writer at a time: a second stand-in on the same archive waits a moment for the
// first and then gives up without touching it. A run that only looks takes the lock
// shared (`how`), which waits for a writer but not for another run that looks. The
// lock goes with the descriptor. An empty answer: locked; otherwise why not.
std::string lock_archive(int fd, int how) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (flock(fd, how | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return "cannot lock it: " + errno_text(errno);
        if (std::chrono::steady_clock::now() >= deadline)
            return "another program is writing it (its lock was still held after 1.5 seconds)";
        std::this_thread::sleep_for(kLockPoll);
    }
    return "";
}

// The refusal when the archive cannot be locked: lock_archive's last call is flock,
// so errno tells a lock held from one refused.
int lock_refusal(const Options& opt, const std::string& why) {
    return refuse(opt.archive, errno == EWOULDBLOCK || errno == EINTR ? Reason::locked : Reason::could_not_lock, why);
}

// A journal found that could not be replayed: for want of space, or of a file size the
// limit allows, or otherwise.
Reason replay_failure(int err) {
    const Reason reason = write_failure(err);
    return reason == Reason::no_space || reason == Reason::file_size_limit ? reason : Reason::journal_unusable;
}

// A journal that cannot be created in the folder: the folder is not writable, or the
// write failed.
Reason journal_failure(int err) {
    return err == EACCES || err == EPERM || err == EROFS ? Reason::read_only_folder : write_failure(err);
}

// The refusal when the journal's place holds something else or cannot be read; -1
// when the run may go on.
int journal_refusal(Replay found, const JournalPlace& journal, const Options& opt) {
    if (found == Replay::in_the_way)
        return refuse(opt.archive, Reason::journal_in_the_way,
                      printable_name(journal.name) + " is in the way of the rollback journal");
    if (found == Replay::failed)
        return refuse(opt.archive, replay_failure(errno),
                      "cannot act on the rollback journal " + printable_name(journal.name) + ": " + errno_text(errno));
    return -1;
}

// What the run found of an earlier one: silent unless the archive had to be mended or
// something odd lay in the journal's place. False when the stamp must not go on.
bool settle_journal(int fd, const JournalPlace& journal, const OpenWriter& writer, const Options& opt, int& rc) {
    const Replay found = journal_replay(fd, journal, writer, true);
    if (found == Replay::rolled_back)
        say(opt.archive, "an earlier stamp was cut short; its journal put the old comment back");
    if (found == Replay::foreign)
        say(opt.archive, "removed a rollback journal that does not belong to the archive as it is");
    rc = journal_refusal(found, journal, opt);
    return rc < 0;
}

int report_stamp(const StampResult& result, const Options& opt, const Bytes& comment, const JournalPlace& journal) {
    const std::string why = errno_text(result.error);
    switch (result.outcome) {
        case Stamped::done: note_outcome(Outcome::stamped); break;
        case Stamped::already:
            note_outcome(Outcome::already);
            if (!opt.quiet)
                std::printf("PKZIP.EXE: %s already carries this comment of %zu bytes\n",
                            printable_name(opt.archive).c_str(), comment.size());
            return 0;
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
                                 printable_name(journal.name) + " lets the next run do it");
            note_reason(write_failure(result.error));
            return kExitRefused;
    }
    if (!opt.quiet)
        std::printf("PKZIP.EXE: comment of %zu bytes set on %s\n", comment.size(), printable_name(opt.archive).c_str());
    return 0;
}

// Finds the end record and reads the comment (once): the refusals that need no write.
// -1 when the archive can take the comment, otherwise the exit status.
int examine(int fd, const Options& opt, Bytes& comment, bool& comment_read, EndRecord& rec) {
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(opt.archive, Reason::could_not_read, "cannot examine: " + errno_text(errno));
    Found found = find_end_record(fd, static_cast<std::uint64_t>(st.st_size), rec);
    if (found != Found::record) return refuse(opt.archive, reason_of(found), find_failure(found, rec));

    int err = 0;
    if (!comment_read && !read_comment(comment, err))
        return refuse(opt.archive, Reason::could_not_read_comment, "cannot read the comment: " + errno_text(err));
    comment_read = true;
    if (comment.size() > kMaxCommentSize)
        return refuse(opt.archive, Reason::comment_too_long, "comment longer than 65,535 bytes");
    if (comment_forms_signature(comment))
        return refuse(opt.archive, Reason::comment_signature, "comment would hold the end record signature PK\\5\\6");
    if (record_forms_signature(rec, comment))
        return refuse(opt.archive, Reason::comment_signature,
                      "the end record and the comment would hold a second end record signature");
    return -1;
}

// The first look, with the archive open for reading under a shared lock: -1 when the
// archive must be written (`writer` may then be open already), otherwise the exit
// status. An archive that already carries the comment is left alone, read-only or not.
// A journal left by a crash is acted on first wherever its folder can be written,
// whatever the archive holds: one whose archive is whole (its stamp finished or never
// began) is removed here, and a stamp cut short is undone under the exclusive lock.
// Where the folder cannot be written, a journal is left for later unless it shows a
// stamp cut short, which only its replay can undo.
int look(const ArchivePlace& place, const JournalPlace& journal, const Options& opt, Bytes& comment, bool& comment_read,
         int& writer) {
    if (std::string why = lock_archive(place.fd, LOCK_SH); !why.empty()) return lock_refusal(opt, why);
    struct stat st;
    if (fstat(place.fd, &st) != 0)
        return refuse(opt.archive, Reason::could_not_read, "cannot examine: " + errno_text(errno));
    if (std::string why = unfit_file(st); !why.empty()) return refuse(opt.archive, unfit_reason(st), why);
    const Replay found = journal_replay(place.fd, journal, {}, false);
    if (const int rc = journal_refusal(found, journal, opt); rc >= 0) return rc;
    if (found == Replay::cut_short) {
        Refusal why{Reason::read_only_folder, "its folder cannot be written"};
        if (folder_writable(place) && (writer = open_for_writing(place, why)) >= 0) return -1;
        return refuse(opt.archive, why.reason,
                      "an earlier stamp was cut short, and its journal " + printable_name(journal.name) +
                          " cannot put the old comment back: " + why.text);
    }
    int rc = 0;
    const OpenWriter none = [] { return errno = EBUSY, -1; };  // nothing to undo: the archive is whole
    if (found != Replay::nothing && folder_writable(place) && !settle_journal(place.fd, journal, none, opt, rc))
        return rc;
    EndRecord rec;
    if (const int refused = examine(place.fd, opt, comment, comment_read, rec); refused >= 0) return refused;
    if (carries_comment(rec, comment)) return report_stamp({Stamped::already, 0}, opt, comment, journal);
    if (read_only(st)) return refuse(opt.archive, Reason::read_only, "read-only (no write permission for anyone)");
    return -1;
}

// The stamp, with the archive open for writing under an exclusive lock; everything the
// first look saw is looked at again, since the file may have changed in between.
int write_stamp(int fd, const JournalPlace& journal, const Options& opt, Bytes& comment, bool& comment_read) {
    if (std::string why = lock_archive(fd, LOCK_EX); !why.empty()) return lock_refusal(opt, why);
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(opt.archive, Reason::could_not_read, "cannot examine: " + errno_text(errno));
    if (std::string why = unfit_file(st); !why.empty()) return refuse(opt.archive, unfit_reason(st), why);
    int rc = 0;
    const OpenWriter itself = [fd] { return fd; };
    if (!settle_journal(fd, journal, itself, opt, rc)) return rc;
    EndRecord rec;
    if (const int refused = examine(fd, opt, comment, comment_read, rec); refused >= 0) return refused;
    if (read_only(st) && !carries_comment(rec, comment))
        return refuse(opt.archive, Reason::read_only, "read-only (no write permission for anyone)");
    if (std::string why = file_size_limit_problem(rec, comment); !why.empty())
        return refuse(opt.archive, Reason::file_size_limit, why);
    return report_stamp(stamp_comment(fd, rec, comment, &journal), opt, comment, journal);
}

int stamp_archive(ArchivePlace& place, const Options& opt) {
    const JournalPlace journal{place.folder, journal_name_for(place.name)};
    Bytes comment;
    bool comment_read = false;
    int writer = -1;
    if (const int rc = look(place, journal, opt, comment, comment_read, writer); rc >= 0) return rc;
    Refusal why;
    if (writer < 0 && (writer = open_for_writing(place, why)) < 0) return refuse(opt.archive, why);
    // A shared lock cannot become an exclusive one on another descriptor: it goes
    // first, with the descriptor (a stamp needs no more descriptors than before).
    close(place.fd);
    place.fd = -1;
    int rc = write_stamp(writer, journal, opt, comment, comment_read);
    if (close(writer) != 0 && rc == 0)
        rc = refuse(opt.archive, write_failure(errno), "cannot close: " + errno_text(errno));
    return rc;
}

int run(const Options& opt) {
    // stat first so that a FIFO is never opened; a symbolic link is followed
    // to the archive it names, which is the one stamped.
    struct stat st;
    if (stat(opt.archive.c_str(), &st) != 0)
        return refuse(opt.archive, path_failure(errno), "cannot open: " + errno_text(errno));
    if (std::string why = unfit_file(st); !why.empty()) return refuse(opt.archive, unfit_reason(st), why);

    // Under zum the archive must lie inside the drive's folder (ZUM_ARCHIVER_INSIDE);
    // the journal lies beside the file itself, where a run through any link finds it.
    ArchivePlace place;
    Refusal why;
    if (!open_place(std::getenv("ZUM_ARCHIVER_INSIDE"), opt.archive, place, why)) return refuse(opt.archive, why);
    const int rc = stamp_archive(place, opt);
    close_place(place);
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
