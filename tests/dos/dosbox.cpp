#include "dosbox.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zum::test {

namespace {

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void copy_screen(TextScreen& screen, const std::string& bytes, std::size_t at) {
    for (std::size_t i = 0; i < screen.bytes.size() && at + i < bytes.size(); ++i) {
        screen.bytes[i] = static_cast<std::uint8_t>(bytes[at + i]);
    }
}

// Built by appending: GCC 12 warns on "'" + std::string (-Wrestrict).
std::string quoted(const std::filesystem::path& path) {
    std::string word(1, '\'');
    word += path.string();
    word += '\'';
    return word;
}

}  // namespace

std::filesystem::path dos_build_folder() { return ZUM_DOS_BUILD; }

std::string TextScreen::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= 80; ++column) text += static_cast<char>(character(row, column));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

DosBox::DosBox(const TempFolder& drive_c) : drive_c_(drive_c) {
    std::filesystem::create_directories(drive_c_.path() / "BIN");
    for (const char* program : {"ZUM.COM", "MCHECK.COM", "PKZIP.EXE", "SNAP.EXE"}) {
        std::filesystem::copy_file(dos_build_folder() / program, drive_c_.path() / "BIN" / program,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

int DosBox::run(const std::vector<std::string>& batch_lines) {
    std::string batch = "@echo off\r\n";
    for (const auto& line : batch_lines) batch += line + "\r\n";
    drive_c_.write("RUN.BAT", batch);
    // DOSBox reads its settings from here; [autoexec] mounts the folder, runs the
    // batch file and leaves.
    const std::string config =
        "[sdl]\nfullscreen=false\n"
        "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
        "[cpu]\ncore=normal\ncputype=auto\ncycles=max\n"
        "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\nmididevice=none\n"
        "[autoexec]\nmount c \"" +
        drive_c_.path().string() + "\"\nc:\ncall RUN.BAT\nexit\n";
    const auto config_path = home_.write("dosbox.conf", config);
    const std::string command = "cd " + quoted(home_.path()) + " && HOME=" + quoted(home_.path()) +
                                " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf " +
                                quoted(config_path) + " -exit > dosbox.log 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<ArchiverRun> DosBox::archiver_runs() const {
    const std::string log = file_bytes(drive_c_.path() / "PKZIP.LOG");
    std::vector<ArchiverRun> runs;
    ArchiverRun run;
    std::size_t at = 0;
    while (at + 3 <= log.size()) {
        const char tag = log[at];
        const std::size_t length = static_cast<std::uint8_t>(log[at + 1]) | static_cast<std::uint8_t>(log[at + 2]) << 8;
        const std::string bytes = log.substr(at + 3, length);
        at += 3 + length;
        switch (tag) {
            case 'T': run.tail = bytes; break;
            case 'D': run.directory = bytes; break;
            case 'I': run.standard_input += bytes; break;
            case 'N': run.input_is_device = true; break;
            case 'S': copy_screen(run.screen, bytes, 0); break;
            case 'C':
                run.cursor_row = static_cast<std::uint8_t>(bytes.at(0)) + 1;
                run.cursor_column = static_cast<std::uint8_t>(bytes.at(1)) + 1;
                break;
            case 'E':
                runs.push_back(run);
                run = ArchiverRun{};
                break;
            default: return runs;
        }
    }
    return runs;
}

Snapshot DosBox::snapshot() const {
    const std::string bytes = file_bytes(drive_c_.path() / "SNAP.BIN");
    Snapshot snap;
    if (bytes.size() < 73 + 4000) return snap;
    snap.taken = true;
    snap.cursor_row = static_cast<std::uint8_t>(bytes[0]) + 1;
    snap.cursor_column = static_cast<std::uint8_t>(bytes[1]) + 1;
    snap.cursor_start = static_cast<std::uint8_t>(bytes[2]);
    snap.cursor_end = static_cast<std::uint8_t>(bytes[3]);
    snap.video_mode = static_cast<std::uint8_t>(bytes[4]);
    snap.directory = bytes.substr(5, bytes.find('\0', 5) - 5);
    copy_screen(snap.screen, bytes, 73);
    return snap;
}

void make_archives(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    std::filesystem::create_directories(folder);
    for (const auto& name : names) {
        const std::string command =
            "python3 -c 'import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], \"w\") as z: z.writestr(\"member.txt\", \"member\")' " +
            quoted(folder / name);
        if (std::system(command.c_str()) != 0) std::abort();
    }
}

}  // namespace zum::test
