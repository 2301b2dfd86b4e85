// The file-size limit against what a stamp writes (see size_limit.h).
#include "size_limit.h"

#include "journal.h"
#include "tail_plan.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

namespace zum::pkzip {

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

std::string file_size_limit_problem(const EndRecord& record, const Bytes& comment) {
    const Bytes new_tail = tail_for_comment(comment);
    // With equal tails stamp_comment gets an empty plan and writes neither journal nor archive, so
    // no limit matters.
    if (new_tail == record.old_tail) return "";
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
    const std::uint64_t allowed = limit.rlim_cur;
    const std::uint64_t journal =
        journal_encode({FileIdentity{}, record.pos, record.head, record.old_tail, new_tail}).size();
    // A record at 978 in a 1000-byte file with a new 5-byte comment gives 978 + 20 + 7 = 1005; a
    // shorter comment leaves 1000, since put_back may rewrite up to the old end.
    const std::uint64_t archive = std::max(record.file_size, record.pos + kLengthFieldOffset + new_tail.size());
    const std::string limit_text = "the file size limit (ulimit -f) is " + std::to_string(allowed) + " bytes, and ";
    // A size equal to the limit passes, as its last byte lies just below it.
    if (archive > allowed)
        return limit_text + "the stamp must be able to write the archive up to " + std::to_string(archive) + " bytes";
    if (journal > allowed) return limit_text + "its rollback journal takes " + std::to_string(journal) + " bytes";
    return "";
}

}  // namespace zum::pkzip
