// zip-comment-read: prints the comment of a ZIP archive, byte for byte, as a
// strict reader sees it (libzip with its consistency checks).
//
//   zip-comment-read [-o] [-t] ARCHIVE
//
//   -o  open it as an ordinary reader does, without the consistency checks (which
//       refuse any byte after the comment, padding included)
//   -t  read every member to its end, so that libzip checks each one's CRC
//
// Exit status: 0 comment printed (possibly empty), 1 the archive cannot be
// read or checks fail, 2 usage.

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int usage() {
    std::fputs(
        "usage: zip-comment-read [-o] [-t] ARCHIVE\n"
        "  prints the raw bytes of the archive comment to standard output\n"
        "  -o  without libzip's consistency checks, as an ordinary reader opens it\n"
        "  -t  read every member to its end (each one's CRC is checked)\n",
        stderr);
    return 2;
}

// Reads every member to its end; libzip fails a read whose CRC does not match.
bool members_read(zip_t* za, const char* archive) {
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_file_t* member = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        bool ok = member != nullptr;
        char buf[8192];
        zip_int64_t n = 0;
        while (ok && (n = zip_fread(member, buf, sizeof buf)) > 0) {}
        ok = ok && n == 0;
        if (!ok) {
            const char* why = member != nullptr ? zip_file_strerror(member) : zip_strerror(za);
            std::fprintf(stderr, "zip-comment-read: %s: member %lld: %s\n", archive, static_cast<long long>(i), why);
        }
        if (member != nullptr) zip_fclose(member);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int flags = ZIP_RDONLY | ZIP_CHECKCONS;
    bool test_members = false;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "-o") == 0) {
            flags &= ~ZIP_CHECKCONS;
        } else if (std::strcmp(argv[arg], "-t") == 0) {
            test_members = true;
        } else {
            return usage();
        }
    }
    if (arg + 1 != argc) return usage();
    const char* archive = argv[arg];
    int err = 0;
    zip_t* za = zip_open(archive, flags, &err);
    if (za == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        std::fprintf(stderr, "zip-comment-read: %s: %s\n", archive, zip_error_strerror(&error));
        zip_error_fini(&error);
        return 1;
    }
    if (test_members && !members_read(za, archive)) {
        zip_discard(za);
        return 1;
    }
    int len = 0;
    const char* comment = zip_get_archive_comment(za, &len, ZIP_FL_ENC_RAW);
    bool ok =
        len == 0 || std::fwrite(comment, 1, static_cast<std::size_t>(len), stdout) == static_cast<std::size_t>(len);
    zip_discard(za);
    if (!ok || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zip-comment-read: cannot write the comment: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
