// The stand-in's check: the same findings as a stamp, up to the first write.
#include "tools/pkzip/check.h"

#include "tools/pkzip/comment_input.h"
#include "tools/pkzip/containment.h"
#include "tools/pkzip/printable.h"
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

// Why a stamp could not write the archive and the journal beside it, or none.
Reason write_hindrance(const std::string& archive, const struct stat& st) {
    // The mode bits are looked at first because root passes the access test even on a file with no
    // write bit. AT_EACCESS asks for the effective user, as an open would.
    if ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, archive.c_str(), W_OK, AT_EACCESS) != 0)
        return Reason::read_only;
    // Links are resolved so that the folder tested is the one the file really stands in. The
    // buffer is allocated by realpath and freed here.
    char* file = realpath(archive.c_str(), nullptr);
    if (file == nullptr) return Reason::could_not_open;
    std::string folder = file;
    std::free(file);
    // "/zips/a.zip" leaves "/zips"; "/a.zip" leaves nothing, which stands for the root below.
    folder = folder.substr(0, folder.rfind('/'));
    if (faccessat(AT_FDCWD, folder.empty() ? "/" : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return Reason::read_only_folder;
    return Reason::none;
}

int tell(const std::string& archive, bool quiet, Outcome outcome, Reason reason = Reason::none) {
    // Noted before quiet is looked at, so a silent check still leaves its outcome.
    note_outcome(outcome, reason);
    if (!quiet) {
        const char* words = outcome == Outcome::already   ? "carries the comment\n"
                            : outcome == Outcome::stamped ? "would be stamped\n"
                                                          : nullptr;
        const std::string line = words != nullptr ? words : "would not be stamped: " + report_line(outcome, reason);
        std::printf("PKZIP.EXE: %s: %s", printable_name(archive).c_str(), line.c_str());
    }
    return outcome == Outcome::already || outcome == Outcome::stamped ? 0 : 1;
}

int tell_reason(const std::string& archive, bool quiet, Reason reason) {
    return tell(archive, quiet, outcome_of(reason), reason);
}

}  // namespace

// Goes from test to test and returns at the first that settles the answer, so their order decides
// which reason is told. Nothing is written: the stamped outcome here means only that no hindrance
// was found.
int check_archive(const std::string& archive, bool quiet) {
    struct stat st {};
    if (stat(archive.c_str(), &st) != 0) return tell_reason(archive, quiet, path_failure(errno));
    if (!S_ISREG(st.st_mode)) return tell_reason(archive, quiet, Reason::not_regular_file);
    // Reached as a stamp reaches it: below zum's drive, no link followed on the way.
    ArchivePlace place;
    Refusal why;
    if (!open_place(std::getenv("ZUM_ARCHIVER_INSIDE"), archive, place, why, AccessTime::kept))
        return tell_reason(archive, quiet, why.reason);
    // Asked again of the open descriptor, so that size and mode belong to the file actually
    // opened, whatever the path named at the first stat.
    if (fstat(place.fd, &st) != 0) {
        close_place(place);
        return tell_reason(archive, quiet, Reason::could_not_read);
    }
    EndRecord rec;
    const Found found = find_end_record(place.fd, static_cast<std::uint64_t>(st.st_size), rec);
    // Closed before the result is judged, which covers success and failure alike; from here on
    // only rec is needed.
    close_place(place);
    if (found != Found::record) return tell_reason(archive, quiet, reason_of(found));

    Bytes comment;
    int err = 0;
    if (!read_comment(comment, err)) return tell_reason(archive, quiet, Reason::could_not_read_comment);
    if (comment.size() > kMaxCommentSize) return tell_reason(archive, quiet, Reason::comment_too_long);
    if (comment_forms_signature(comment) || record_forms_signature(rec, comment))
        return tell_reason(archive, quiet, Reason::comment_signature);
    // Comes before the write tests: a read-only archive that already carries the comment needs no
    // write and still gives 0.
    if (tail_for_comment(comment) == rec.old_tail) return tell(archive, quiet, Outcome::already);
    if (const Reason hindrance = write_hindrance(archive, st); hindrance != Reason::none)
        return tell_reason(archive, quiet, hindrance);
    // An empty text means the limit is no obstacle.
    if (!file_size_limit_problem(rec, comment).empty()) return tell_reason(archive, quiet, Reason::file_size_limit);
    return tell(archive, quiet, Outcome::stamped);
}

}  // namespace zum::pkzip
