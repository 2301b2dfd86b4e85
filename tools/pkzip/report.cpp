// The report channel (see report.h): the fixed vocabulary, the check of the descriptor
// zum names, and the one line written to it.
#include "tools/pkzip/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

namespace zum::pkzip {
namespace {

struct ReasonWords {
    Reason reason;
    Outcome outcome;
    const char* phrase;
};

// One row for each reason of the enum, in its order.
constexpr ReasonWords kReasons[] = {
    {Reason::none, Outcome::stamped, ""},
    {Reason::not_zip, Outcome::refused, "not a ZIP archive"},
    {Reason::truncated, Outcome::refused, "truncated archive"},
    {Reason::no_valid_record, Outcome::refused, "no end record that checks out"},
    {Reason::more_than_archive, Outcome::refused, "more than a ZIP archive"},
    {Reason::crafted, Outcome::refused, "crafted end records"},
    {Reason::read_only, Outcome::refused, "read-only"},
    {Reason::read_only_folder, Outcome::refused, "read-only folder"},
    {Reason::comment_too_long, Outcome::refused, "comment too long"},
    {Reason::comment_signature, Outcome::refused, "comment would hold an end-record signature"},
    {Reason::not_regular_file, Outcome::refused, "not a regular file"},
    {Reason::outside_drive, Outcome::refused, "outside the drive"},
    {Reason::journal_in_the_way, Outcome::refused, "journal in the way"},
    {Reason::usage, Outcome::failed, "usage"},
    {Reason::no_such_file, Outcome::failed, "no such file"},
    {Reason::could_not_open, Outcome::failed, "could not open"},
    {Reason::could_not_read, Outcome::failed, "could not read"},
    {Reason::could_not_read_comment, Outcome::failed, "could not read the comment"},
    {Reason::could_not_write, Outcome::failed, "could not write"},
    {Reason::no_space, Outcome::failed, "no space"},
    {Reason::file_size_limit, Outcome::failed, "file size limit"},
    {Reason::locked, Outcome::failed, "locked by another writer"},
    {Reason::could_not_lock, Outcome::failed, "could not lock"},
    {Reason::journal_unusable, Outcome::failed, "could not use the journal"},
};

constexpr bool table_in_order() {
    for (std::size_t i = 0; i < std::size(kReasons); ++i)
        if (static_cast<std::size_t>(kReasons[i].reason) != i) return false;
    return static_cast<std::size_t>(Reason::journal_unusable) + 1 == std::size(kReasons);
}
static_assert(table_in_order(), "kReasons has one row for each Reason, in order");

// "refused: " and the longest phrase and "\n" stay well within the line's limit, and
// every phrase is printable ASCII.
constexpr bool phrases_fit() {
    for (const ReasonWords& r : kReasons) {
        std::size_t n = 0;
        for (const char* p = r.phrase; *p != 0; ++p, ++n)
            if (*p < 0x20 || *p > 0x7E) return false;
        if (9 + n + 1 > kMaxReportLine) return false;
    }
    return true;
}
static_assert(phrases_fit(), "every phrase is short printable ASCII");

struct Verdict {
    bool noted = false;
    Outcome outcome = Outcome::stamped;
    Reason reason = Reason::none;
};

struct Channel {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

// The stand-in makes one run: its verdict and its channel are the process's own.
Verdict verdict;
Channel channel;

// The decimal number of the whole text, without sign, blank or leading zero; -1 for
// anything else.
int descriptor_number(const char* text) {
    if (text == nullptr || *text == 0 || (text[0] == '0' && text[1] != 0)) return -1;
    long value = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) return -1;
    }
    return static_cast<int>(value);
}

// A FIFO open for writing, as a pipe's write end is; its identity in st.
bool is_writable_fifo(int fd, struct stat& st) {
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && ((flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR);
}

}  // namespace

Outcome outcome_of(Reason reason) { return kReasons[static_cast<std::size_t>(reason)].outcome; }

std::string report_line(Outcome outcome, Reason reason) {
    switch (outcome) {
        case Outcome::stamped: return "stamped\n";
        case Outcome::already: return "already\n";
        case Outcome::refused:
            return std::string("refused: ") + kReasons[static_cast<std::size_t>(reason)].phrase + "\n";
        case Outcome::failed: return std::string("failed: ") + kReasons[static_cast<std::size_t>(reason)].phrase + "\n";
    }
    return "";
}

Reason reason_of(Found found) {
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

Reason write_failure(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT: return Reason::no_space;
        case EFBIG: return Reason::file_size_limit;
        case EROFS: return Reason::read_only;
        default: return Reason::could_not_write;
    }
}

Reason open_failure(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return Reason::no_such_file;
        case EACCES:
        case EPERM:
        case EROFS: return Reason::read_only;
        default: return Reason::could_not_open;
    }
}

Reason path_failure(int err) { return err == ENOENT || err == ENOTDIR ? Reason::no_such_file : Reason::could_not_open; }

void note_outcome(Outcome outcome, Reason reason) { verdict = {true, outcome, reason}; }

void note_reason(Reason reason) { note_outcome(outcome_of(reason), reason); }

void open_report_channel() {
    const int fd = descriptor_number(std::getenv("ZUM_ARCHIVER_REPORT"));
    struct stat st {};
    if (fd < 0 || !is_writable_fifo(fd, st)) return;
    channel = {fd, st.st_dev, st.st_ino};
}

void send_report() {
    struct stat st {};
    if (channel.fd < 0 || !verdict.noted || !is_writable_fifo(channel.fd, st) || st.st_dev != channel.device ||
        st.st_ino != channel.inode)
        return;
    const std::string line = report_line(verdict.outcome, verdict.reason);
    // A reader that went away must not turn the run's end into a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const ssize_t written = write(channel.fd, line.data(), line.size());
    (void)written;  // a channel that cannot be written is ignored
}

}  // namespace zum::pkzip
