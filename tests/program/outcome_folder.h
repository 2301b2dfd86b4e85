// A folder with one archive of each outcome a run can come to, for the tests that
// run zum over it as a user would (in a log, under setsid, in a terminal, and as a
// check): stamped; already carrying the comment; no ZIP archive; a document after
// the archive; a read-only file; a writable archive in a folder the user may not
// write; an archive that carries the comment on a file system mounted read-only;
// an archiver killed by a signal; an archiver that cannot start.
//
// As root zum runs as the user nobody (so that a folder can be closed to it, as to
// any ordinary user), with the files its own; as another user, as that user, and
// the read-only mount is left out (mounting needs root).
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/program/ordinary_user.h"
#include "tests/support/host_command.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_archives.h"

namespace zum::test {

// Whether the stand-in leaves an archive that carries the comment alone without
// opening it for writing, so that one on a read-only mount is "already". The
// branch that does so is not merged here yet: until it is, the read-only mount's
// row expects the refusal it meets today. Set to true once it is.
inline constexpr bool kAlreadyNeedsNoWriteAccess = true;

struct OutcomeRow {
    const char* archive;  // its name in the archive folder
    std::string words;    // how the log's run line for it ends, after "-- "
    int status;           // zum's exit status over a folder of this archive alone
    bool needs_root = false;
    // What a check says of it (with the stand-in, the archivers of the table not
    // on the way).
    std::string check_words{};
};

inline const std::vector<OutcomeRow>& outcome_rows() {
    static const std::vector<OutcomeRow> rows = {
        {"A_STAMP.ZIP", "stamped", 0, false, "would be stamped"},
        {"B_ALRDY.ZIP", "already carried the comment", 0, false, "carries the comment"},
        {"C_NOTZIP.ZIP", "refused: not a ZIP archive", 4, false, "would be refused: not a ZIP archive"},
        {"D_JUNK.ZIP", "refused: more than a ZIP archive", 1, false, "would be refused: more than a ZIP archive"},
        {"E_RO.ZIP", "refused: read-only", 1, false, "would be refused: read-only"},
        {"F_ROFLDR.ZIP", "refused: read-only folder", 1, false, "would be refused: read-only folder"},
        {"G_ROMNT.ZIP", kAlreadyNeedsNoWriteAccess ? "already carried the comment" : "refused: read-only",
         kAlreadyNeedsNoWriteAccess ? 0 : 1, true, "carries the comment"},
        {"H_KILLED.ZIP", "failed: killed by signal 9", 3, false, "would be stamped"},
        {"I_NOSTRT.ZIP", "failed: could not start: Bad command or file name", 3, false, "would be stamped"},
    };
    return rows;
}

inline bool running_as_root_here() { return ::geteuid() == 0; }

inline constexpr unsigned kNobody = 65534;
inline constexpr const char* kComment = "stamped by the outcome table\r\n";

class OutcomeFolder {
public:
    // The folder with the rows named (all of them when none are), and the table's
    // archiver on the way when `with_archiver`.
    explicit OutcomeFolder(std::vector<std::string> rows = {}) {
        if (rows.empty()) {
            for (const auto& row : outcome_rows()) {
                if (!row.needs_root || running_as_root_here()) rows.emplace_back(row.archive);
            }
        }
        rows_ = rows;
        namespace fs = std::filesystem;
        fs::permissions(top_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        start_ = top_ / "start";
        zips_ = start_ / "ZIPS";
        tools_ = top_ / "tools";
        fs::create_directories(zips_);
        fs::create_directories(tools_);
        write(start_ / "ZUM.CFG", "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n");
        write(start_ / "COMMENT.TXT", kComment);
        lay_out_archiver(has("H_KILLED.ZIP") || !has("I_NOSTRT.ZIP"));
        for (const auto& name : rows_) lay_out(name);
        // Everything the user's, but the folder closed to it and the mount.
        if (running_as_root_here()) {
            for (const auto& e : fs::recursive_directory_iterator(top_.path())) {
                if (e.path() == mount_ || e.path().parent_path() == mount_) continue;
                if (e.path().parent_path() == locked_ && e.path().filename() != "F.ZIP") continue;
                if (e.path() != locked_) ::lchown(e.path().c_str(), kNobody, kNobody);
            }
        }
        if (!locked_.empty() && !running_as_root_here())
            fs::permissions(locked_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        if (!mount_.empty()) {
            EXPECT_EQ(::mount(nullptr, mount_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        }
    }
    ~OutcomeFolder() {
        if (!mount_.empty()) ::umount2(mount_.c_str(), MNT_DETACH);
    }
    OutcomeFolder(const OutcomeFolder&) = delete;
    OutcomeFolder& operator=(const OutcomeFolder&) = delete;

    const std::filesystem::path& start() const { return start_; }
    const std::filesystem::path& zips() const { return zips_; }
    const std::filesystem::path& top() const { return top_.path(); }
    // PATH with the table's archiver first, or without it.
    std::string path(bool with_archiver = true) const {
        return (with_archiver ? tools_.string() + ":" : std::string()) + "/usr/bin:/bin";
    }
    // The words before zum's path that start it as the user the table runs it as,
    // and those with zum's path.
    static std::string user_words() {
        return running_as_root_here() ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    }
    static std::string zum_words() { return user_words() + " " + shell_quote(ZUM_PATH); }
    // Why the table cannot run here, or empty.
    static std::string cannot_run() {
        if (!host_program_exists("setpriv") && running_as_root_here()) return "setpriv is not installed";
        if (running_as_root_here() && !ordinary_user_runs_zum())
            return "uid 65534 cannot start zum on this machine (the folders on its way are closed to it)";
        return "";
    }
    // Every file and folder below the folder zum starts in: its bytes (or link
    // target) and its times, as a check must leave them.
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(start_)) {
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            std::string state = std::to_string(st.st_mode) + " m" + std::to_string(st.st_mtim.tv_sec) + "." +
                                std::to_string(st.st_mtim.tv_nsec) + " c" + std::to_string(st.st_ctim.tv_sec) + "." +
                                std::to_string(st.st_ctim.tv_nsec);
            // A folder's access time moves when it is listed, and a link's when it
            // is followed, as for any reader.
            if (S_ISREG(st.st_mode))
                state += " a" + std::to_string(st.st_atim.tv_sec) + "." + std::to_string(st.st_atim.tv_nsec) + " " +
                         read_leaving_access_time(e.path());
            if (S_ISLNK(st.st_mode)) state += " -> " + std::filesystem::read_symlink(e.path()).string();
            files[e.path().lexically_relative(start_).string()] = state;
        }
        return files;
    }

private:
    // The file's bytes, read without moving its access time (the test is the
    // file's owner or root).
    static std::string read_leaving_access_time(const std::filesystem::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
        EXPECT_GE(fd, 0) << file;
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(n));
        if (fd >= 0) ::close(fd);
        return bytes;
    }
    bool has(const std::string& name) const {
        for (const auto& r : rows_) {
            if (r == name) return true;
        }
        return false;
    }
    static void write(const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    void stamp(const std::filesystem::path& archive) const {
        ASSERT_EQ(run_host_command(
                      {.argv = {ZUM_ARCHIVER_PATH, "-z", "-q", archive.string()}, .input = start_ / "COMMENT.TXT"})
                      .exit_code,
                  0);
    }
    // The table's archiver hands every run to the stand-in, but for H_KILLED.ZIP,
    // where it kills itself after putting in its place a program that cannot
    // start (its interpreter is not there), which I_NOSTRT.ZIP then meets.
    void lay_out_archiver(bool starts) const {
        namespace fs = std::filesystem;
        write(tools_ / "BROKEN", "#!/nonexistent/interpreter\n");
        const std::string archiver =
            "#!/bin/sh\ncase \"$3\" in\n*/H_KILLED.ZIP)\n    d=$(dirname \"$0\")\n"
            "    cp \"$d/BROKEN\" \"$d/.next\" && mv \"$d/.next\" \"$0\"\n    kill -KILL $$ ;;\n"
            "esac\nexec " +
            shell_quote(ZUM_ARCHIVER_PATH) + " \"$@\"\n";
        write(tools_ / "PKZIP.EXE", starts ? archiver : read_host_file(tools_ / "BROKEN"));
        for (const char* name : {"BROKEN", "PKZIP.EXE"})
            fs::permissions(tools_ / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
    }
    void lay_out(const std::string& name) {
        namespace fs = std::filesystem;
        const fs::path archive = zips_ / name;
        if (name == "C_NOTZIP.ZIP") return write(archive, "an upload that is no archive at all\r\n");
        if (name == "F_ROFLDR.ZIP") {
            // A link is followed only below the folder that holds it: the locked
            // folder lies below the archive folder.
            locked_ = zips_ / "LOCKED";
            fs::create_directories(locked_);
            ASSERT_TRUE(make_zip_archive(locked_ / "F.ZIP"));
            fs::create_symlink("LOCKED/F.ZIP", archive);
            return;
        }
        if (name == "G_ROMNT.ZIP") {
            mount_ = zips_ / "MNT";
            fs::create_directories(mount_);
            if (::mount("zum-outcomes", mount_.c_str(), "tmpfs", 0, "size=256k") != 0) {
                ADD_FAILURE() << "no tmpfs can be mounted here: " << std::strerror(errno);
                mount_.clear();
                return;
            }
            ASSERT_TRUE(make_zip_archive(mount_ / "G.ZIP"));
            stamp(mount_ / "G.ZIP");
            ::chown((mount_ / "G.ZIP").c_str(), kNobody, kNobody);
            fs::create_symlink("MNT/G.ZIP", archive);
            return;
        }
        ASSERT_TRUE(make_zip_archive(archive));
        if (name == "B_ALRDY.ZIP") stamp(archive);
        if (name == "D_JUNK.ZIP") std::ofstream(archive, std::ios::binary | std::ios::app) << "and a letter after it";
        if (name == "E_RO.ZIP") fs::permissions(archive, fs::perms::owner_read | fs::perms::group_read);
    }

    TempFolder top_{"zum-outcomes"};
    std::filesystem::path start_, zips_, tools_, locked_, mount_;
    std::vector<std::string> rows_;
};

}  // namespace zum::test
