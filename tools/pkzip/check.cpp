// The stand-in's check: the same findings as a stamp, up to the first write.
#include "tools/pkzip/check.h"

#include "tools/pkzip/report.h"
#include "tools/pkzip/size_limit.h"
#include "tools/pkzip/stamp.h"
#include "tools/pkzip/tail_plan.h"
#include "tools/pkzip/zip_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zum::pkzip {
namespace {

constexpr unsigned char kDosEndOfFile = 0x1A;

// The name as a line may show it: printable ASCII as it is, any other byte as \xNN.
std::string shown(const std::string& name) {
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += ch;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Standard input up to its end or the first Ctrl-Z, and one byte more than a comment
// may have; false when it cannot be read.
bool read_comment(Bytes& comment) {
    unsigned char buf[8192];
    while (comment.size() <= kMaxCommentSize) {
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        const auto* stop =
            static_cast<const unsigned char*>(std::memchr(buf, kDosEndOfFile, static_cast<std::size_t>(n)));
        const unsigned char* begin = buf;
        comment.insert(comment.end(), begin, stop != nullptr ? stop : begin + n);
        if (stop != nullptr) break;
    }
    return true;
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

// Under zum the archive must lie inside the drive's folder, as for a stamp.
bool lies_inside(const std::string& archive) {
    const char* inside = std::getenv("ZUM_ARCHIVER_INSIDE");
    if (inside == nullptr || *inside == 0) return true;
    char* folder = realpath(inside, nullptr);
    char* file = realpath(archive.c_str(), nullptr);
    const std::string prefix = folder == nullptr ? "" : std::string(folder) + (std::string(folder) == "/" ? "" : "/");
    const bool below = folder != nullptr && file != nullptr && std::string(file).rfind(prefix, 0) == 0;
    std::free(folder);
    std::free(file);
    return below;
}

// Why a stamp could not write the archive and the journal beside it, or none.
Reason write_hindrance(const std::string& archive, const struct stat& st) {
    if ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, archive.c_str(), W_OK, AT_EACCESS) != 0)
        return Reason::read_only;
    char* file = realpath(archive.c_str(), nullptr);
    if (file == nullptr) return Reason::could_not_open;
    std::string folder = file;
    std::free(file);
    folder = folder.substr(0, folder.rfind('/'));
    if (faccessat(AT_FDCWD, folder.empty() ? "/" : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return Reason::read_only_folder;
    return Reason::none;
}

int tell(const std::string& archive, bool quiet, Outcome outcome, Reason reason = Reason::none) {
    note_outcome(outcome, reason);
    if (!quiet) {
        const char* words = outcome == Outcome::already   ? "carries the comment\n"
                            : outcome == Outcome::stamped ? "would be stamped\n"
                                                          : nullptr;
        const std::string line = words != nullptr ? words : "would not be stamped: " + report_line(outcome, reason);
        std::printf("PKZIP.EXE: %s: %s", shown(archive).c_str(), line.c_str());
    }
    return outcome == Outcome::already || outcome == Outcome::stamped ? 0 : 1;
}

int tell_reason(const std::string& archive, bool quiet, Reason reason) {
    return tell(archive, quiet, outcome_of(reason), reason);
}

}  // namespace

int check_archive(const std::string& archive, bool quiet) {
    struct stat st {};
    if (stat(archive.c_str(), &st) != 0) return tell_reason(archive, quiet, path_failure(errno));
    if (!S_ISREG(st.st_mode)) return tell_reason(archive, quiet, Reason::not_regular_file);
    if (!lies_inside(archive)) return tell_reason(archive, quiet, Reason::outside_drive);
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(archive.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = open(archive.c_str(), flags);  // O_NOATIME: the owner's alone
    if (fd < 0) return tell_reason(archive, quiet, errno == ENOENT ? Reason::no_such_file : Reason::could_not_open);
    EndRecord rec;
    const Found found = find_end_record(fd, static_cast<std::uint64_t>(st.st_size), rec);
    close(fd);
    if (found != Found::record) return tell_reason(archive, quiet, reason_of(found));

    Bytes comment;
    if (!read_comment(comment)) return tell_reason(archive, quiet, Reason::could_not_read_comment);
    if (comment.size() > kMaxCommentSize) return tell_reason(archive, quiet, Reason::comment_too_long);
    if (comment_forms_signature(comment) || record_forms_signature(rec, comment))
        return tell_reason(archive, quiet, Reason::comment_signature);
    if (tail_for_comment(comment) == rec.old_tail) return tell(archive, quiet, Outcome::already);
    if (const Reason hindrance = write_hindrance(archive, st); hindrance != Reason::none)
        return tell_reason(archive, quiet, hindrance);
    if (!file_size_limit_problem(rec, comment).empty()) return tell_reason(archive, quiet, Reason::file_size_limit);
    return tell(archive, quiet, Outcome::stamped);
}

}  // namespace zum::pkzip
