// The stage of the runs whose archiver fails: a start folder, an archive folder and
// beside zum a PKZIP.EXE that hands over to the fault-injecting build of the
// stand-in with the fault planned for each archive; and each archive's state as
// the peer readers see it.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/host_command.h"
#include "tests/support/temp_folder.h"

namespace zum::test::faults {

inline const std::string kComment = "Stamped after a fault: forty bytes long.\r\n";

// Per archive: its members with their checksums, whether unzip -t passes, and the
// comment, as one line.
inline std::map<std::string, std::string> archive_states(const std::filesystem::path& folder) {
    const std::string script =
        "import os, sys, zipfile, subprocess\n"
        "for name in sorted(os.listdir(sys.argv[1])):\n"
        "    path = os.path.join(sys.argv[1], name)\n"
        "    if not name.endswith('.ZIP'): continue\n"
        "    t = subprocess.run(['unzip', '-tqq', path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
        "    try:\n"
        "        z = zipfile.ZipFile(path)\n"
        "        members = ','.join('%s:%08x' % (i.filename, i.CRC) for i in z.infolist())\n"
        "        ok = z.testzip() is None\n"
        "        comment = z.comment.hex()\n"
        "    except Exception as e:\n"
        "        members, ok, comment = 'unreadable', False, ''\n"
        "    print(name, members, 'unzip-ok' if t.returncode == 0 else 'unzip-fails', ok, comment or '-')\n";
    std::map<std::string, std::string> states;
    std::istringstream lines(run_host_command({.argv = {"python3", "-c", script, folder.string()}}).output);
    std::string line;
    while (std::getline(lines, line)) states[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    return states;
}

inline std::string members_of(const std::string& state) { return state.substr(0, state.find(' ')); }

inline bool make_archive(const std::filesystem::path& archive, const std::string& old_comment) {
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('one.txt', 'first member\\n' * 50)\n"
        "    z.writestr('two.bin', bytes(range(256)) * 8)\n"
        "    z.comment = sys.argv[2].encode()\n";
    return run_host_command({.argv = {"python3", "-c", script, archive.string(), old_comment}}).exit_code == 0;
}

// A start folder with ZUM.CFG and the comment, an archive folder, and beside zum a
// PKZIP.EXE that logs the archive it is given, sets the fault planned for it (plan:
// lines of "NAME PKZIP_FAULT_AT=POINT") and hands over to the fault-injecting build of
// the stand-in.
struct Stage {
    TempFolder work;
    std::filesystem::path top = work.path() / "start";
    std::filesystem::path tools = work.path() / "tools";
    std::filesystem::path plan = work.path() / "plan";
    std::filesystem::path log = work.path() / "archives-given";

    Stage() {
        std::filesystem::create_directories(top);
        std::filesystem::create_directories(tools);
        std::ofstream(top / "ZUM.CFG", std::ios::binary) << "C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n";
        std::ofstream(top / "COMMENT.TXT", std::ios::binary) << kComment;
        std::ofstream(plan) << "";
        std::filesystem::copy_file(ZUM_PATH, tools / "zum");
        std::ofstream(tools / "PKZIP.EXE")
            << "#!/bin/sh\necho \"$3\" >> " << shell_quote(log.string()) << "\nfault=$(grep \"^$(basename \"$3\") \" "
            << shell_quote(plan.string()) << " | cut -d' ' -f2)\n[ -n \"$fault\" ] && export \"$fault\"\nexec "
            << shell_quote(ZUM_ARCHIVER_FAULT_PATH) << " \"$@\"\n";
        std::filesystem::permissions(tools / "PKZIP.EXE", std::filesystem::perms::owner_all);
    }
    // zum with nothing of the test's environment but a PATH without the stand-in.
    HostCommandResult run() const {
        return run_host_command({.argv = {(tools / "zum").string()},
                                 .folder = top,
                                 .environment = {{"PATH", "/usr/bin:/bin"}},
                                 .inherit_environment = false,
                                 .time_limit = std::chrono::seconds(300)});
    }
};

inline std::string comment_hex(const std::string& comment) {
    std::ostringstream hex;
    for (unsigned char c : comment) hex << std::hex << (c < 16 ? "0" : "") << static_cast<int>(c);
    return hex.str();
}

inline bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), std::string::npos, end) == 0;
}

}  // namespace zum::test::faults
