// zip-comment-read: prints the comment of a ZIP archive, byte for byte, as a
// strict reader sees it (libzip with its consistency checks).
//
//   zip-comment-read ARCHIVE
//
// Exit status: 0 comment printed (possibly empty), 1 the archive cannot be
// read or checks fail, 2 usage.

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(
            "usage: zip-comment-read ARCHIVE\n"
            "  prints the raw bytes of the archive comment to standard output\n",
            stderr);
        return 2;
    }
    int err = 0;
    zip_t* za = zip_open(argv[1], ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (za == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        std::fprintf(stderr, "zip-comment-read: %s: %s\n", argv[1], zip_error_strerror(&error));
        zip_error_fini(&error);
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
