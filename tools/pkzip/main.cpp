// PKZIP.EXE: sets the comment of a ZIP archive from standard input, in place.
//
//   PKZIP.EXE -z [-q] ARCHIVE < COMMENT
//
// Exit status: 0 done, 1 refused or failed (archive unchanged), 2 usage.

#include "stamp.hpp"
#include "zip_end.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int exit_refused = 1;
constexpr int exit_usage = 2;
constexpr unsigned char dos_end_of_file = 0x1A;

struct Options {
    bool quiet = false;
    std::string archive;
};

int usage() {
    std::fputs(
        "usage: PKZIP.EXE -z [-q] ARCHIVE < COMMENT\n"
        "  -z  set the archive comment to standard input, up to its end or a Ctrl-Z\n"
        "  -q  quiet: say nothing on success\n",
        stderr);
    return exit_usage;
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

int refuse(const std::string& archive, const std::string& reason) {
    std::fprintf(stderr, "PKZIP.EXE: %s: %s; archive left unchanged\n", printable_name(archive).c_str(),
                 reason.c_str());
    return exit_refused;
}

std::string errno_text(int err) { return std::strerror(err); }

// Reads standard input up to its end or the first Ctrl-Z; one byte more than
// the limit is enough to tell that the comment is too long.
bool read_comment(std::vector<unsigned char>& comment, int& err) {
    unsigned char buf[8192];
    while (comment.size() <= pkzip::max_comment_size) {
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
            static_cast<const unsigned char*>(std::memchr(buf, dos_end_of_file, static_cast<std::size_t>(n)));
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

std::string find_failure(pkzip::Found found) {
    switch (found) {
        case pkzip::Found::empty_file: return "empty file, not a ZIP archive";
        case pkzip::Found::not_zip: return "not a ZIP archive";
        case pkzip::Found::truncated: return "truncated archive: its end of central directory record is missing";
        case pkzip::Found::no_valid_record: return "no end of central directory record that checks out";
        case pkzip::Found::read_error: return "cannot read: " + errno_text(errno);
        case pkzip::Found::record: break;
    }
    return "";
}

int stamp_archive(int fd, const Options& opt) {
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(opt.archive, "cannot examine: " + errno_text(errno));
    if (std::string why = unfit_file(st); !why.empty()) return refuse(opt.archive, why);

    pkzip::EndRecord rec;
    pkzip::Found found = pkzip::find_end_record(fd, static_cast<std::uint64_t>(st.st_size), rec);
    if (found != pkzip::Found::record) return refuse(opt.archive, find_failure(found));

    std::vector<unsigned char> comment;
    int err = 0;
    if (!read_comment(comment, err)) return refuse(opt.archive, "cannot read the comment: " + errno_text(err));
    if (comment.size() > pkzip::max_comment_size) return refuse(opt.archive, "comment longer than 65,535 bytes");
    if (pkzip::comment_forms_signature(comment))
        return refuse(opt.archive, "comment would hold the end record signature PK\\5\\6");
    if (pkzip::record_forms_signature(fd, rec, comment))
        return refuse(opt.archive, "the end record and the comment would hold a second end record signature");

    pkzip::StampResult result = pkzip::stamp_comment(fd, rec, comment);
    if (!result.ok) {
        std::string why = "cannot write the comment: " + errno_text(result.error);
        if (result.restored) return refuse(opt.archive, why);
        // The members were never touched, but the comment may be half new.
        std::fprintf(stderr, "PKZIP.EXE: %s: %s; putting the old comment back failed too\n",
                     printable_name(opt.archive).c_str(), why.c_str());
        return exit_refused;
    }
    if (!opt.quiet)
        std::printf("PKZIP.EXE: comment of %zu bytes set on %s\n", comment.size(), printable_name(opt.archive).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse_options(argc, argv, opt)) return usage();

    // stat first so that a FIFO is never opened; a symbolic link is followed
    // to the archive it names, which is the one stamped.
    struct stat st;
    if (stat(opt.archive.c_str(), &st) != 0) return refuse(opt.archive, "cannot open: " + errno_text(errno));
    if (std::string why = unfit_file(st); !why.empty()) return refuse(opt.archive, why);

    int fd = open(opt.archive.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(opt.archive, "cannot open for writing: " + errno_text(errno));
    int rc = stamp_archive(fd, opt);
    if (close(fd) != 0 && rc == 0) return refuse(opt.archive, "cannot close: " + errno_text(errno));
    return rc;
}
