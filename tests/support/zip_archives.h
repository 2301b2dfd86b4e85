// ZIP archives for the tests that drive the built or installed program as a user
// would: made and read back by Python's zipfile, a reader independent of the
// project, and a whole run of zum over a folder of them.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/host_command.h"
#include "tests/support/temp_folder.h"

namespace zum::test {

// A small ZIP archive with one member, made by Python's zipfile.
inline bool make_zip_archive(const std::filesystem::path& archive, const std::string& member = "hello.txt") {
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr(sys.argv[2], 'hello from ' + sys.argv[2] + '\\n')\n";
    return run_host_command({.argv = {"python3", "-c", script, archive.string(), member}}).exit_code == 0;
}

// A ZIP archive with one member and a comment (its bytes as Latin-1 text), made by
// Python's zipfile.
inline bool make_zip_archive_with_comment(const std::filesystem::path& archive, const std::string& comment) {
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('hello.txt', 'hello\\n')\n"
        "    z.comment = sys.argv[2].encode('latin-1')\n";
    return run_host_command({.argv = {"python3", "-c", script, archive.string(), comment}}).exit_code == 0;
}

// The archive's comment as Python's zipfile reads it, as bytes; "<unreadable>" when
// it is no readable archive or a member fails its check.
inline std::string zip_archive_comment(const std::filesystem::path& archive) {
    const std::string script =
        "import sys, zipfile\n"
        "try:\n"
        "    z = zipfile.ZipFile(sys.argv[1])\n"
        "    bad = z.testzip()\n"
        "except Exception:\n"
        "    bad = 'x'\n"
        "if bad is not None:\n"
        "    sys.stdout.write('<unreadable>')\n"
        "else:\n"
        "    sys.stdout.buffer.write(z.comment)\n";
    return run_host_command({.argv = {"python3", "-c", script, archive.string()}}).output;
}

// Runs zum (by its path) in a fresh folder with two archives and a configuration
// naming them, PATH set to path_env, and tells whether both archives got the
// comment; log gets what zum wrote.
inline bool zum_stamps_a_folder(const std::string& zum, const std::string& path_env, std::string* log = nullptr) {
    const TempFolder folder("zum-stamp");
    folder.write("ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
    folder.write("COMMENT.TXT", "Stamped by zum\r\n");
    std::filesystem::create_directory(folder / "ZIPS");
    if (!make_zip_archive(folder / "ZIPS" / "FIRST.ZIP") || !make_zip_archive(folder / "ZIPS" / "SECOND.ZIP"))
        return false;
    const HostCommandResult run =
        run_host_command({.argv = {zum}, .folder = folder.path(), .environment = {{"PATH", path_env}}});
    if (log != nullptr) *log = run.output + run.errors;
    return run.exit_code == 0 && zip_archive_comment(folder / "ZIPS" / "FIRST.ZIP") == "Stamped by zum\r\n" &&
           zip_archive_comment(folder / "ZIPS" / "SECOND.ZIP") == "Stamped by zum\r\n";
}

}  // namespace zum::test
