// The readers of what the tests' DOS programs leave in drive C, and what both DOS
// machines do alike.
#include "tests/dos/dos_pc.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/errors.h"

namespace zum::test {

namespace {

void copy_screen(TextScreen& screen, const std::string& bytes, std::size_t at) {
    for (std::size_t i = 0; i < screen.bytes.size() && at + i < bytes.size(); ++i) {
        screen.bytes[i] = static_cast<std::uint8_t>(bytes[at + i]);
    }
}

// Low byte first: the bytes 02h 10h give 1002h. Each byte goes through uint8_t because a signed
// char of 80h or more would extend its sign over the high byte. The caller makes sure that both
// bytes exist.
std::uint16_t word_at(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1])
                                                                                 << 8);
}

// The layout of SNAP.BIN (snap.S) and of a record of VIDLOG.EXE (vidlog.S).
constexpr std::size_t kSnapState = 73;
// The parts follow one another, so a changed size moves all the offsets after it: the other buffer
// at 4073, the palette at 8073, the log's length at 8090 and the log itself at 8092.
constexpr std::size_t kSnapOtherBuffer = kSnapState + 4000;
constexpr std::size_t kSnapPalette = kSnapOtherBuffer + 4000;
constexpr std::size_t kSnapLogLength = kSnapPalette + 17;
constexpr std::size_t kSnapLog = kSnapLogLength + 2;
constexpr std::size_t kVideoRecord = 48;

// Needs a whole record of 48 bytes from the offset on; snapshot() checks that before it calls. The
// registers fill bytes 0 to 21 and the palette bytes 24 to 40.
VideoCall video_call_at(const std::string& bytes, std::size_t at) {
    VideoCall call;
    call.ax = word_at(bytes, at);
    call.bx = word_at(bytes, at + 2);
    call.cx = word_at(bytes, at + 4);
    call.dx = word_at(bytes, at + 6);
    call.es = word_at(bytes, at + 8);
    call.caller_cs = word_at(bytes, at + 10);
    call.tick = word_at(bytes, at + 12);
    call.ax_out = word_at(bytes, at + 14);
    call.bx_out = word_at(bytes, at + 16);
    call.cx_out = word_at(bytes, at + 18);
    call.dx_out = word_at(bytes, at + 20);
    // For other calls the palette stays all zeros, so it means something only beside an ax of
    // 1002h.
    if (call.ax == 0x1002) {
        for (std::size_t i = 0; i < call.palette.size(); ++i) {
            call.palette[i] = static_cast<std::uint8_t>(bytes[at + 24 + i]);
        }
    }
    return call;
}

}  // namespace

std::filesystem::path dos_build_folder() { return ZUM_DOS_BUILD; }

// A file that can't be opened gives an empty string, which archiver_runs() turns into no runs and
// snapshot() into one not taken. Binary mode keeps the bytes and line ends as the DOS programs
// wrote them.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Built by appending: GCC 12 warns on "'" + std::string (-Wrestrict).
std::string shell_quoted(const std::filesystem::path& path) {
    std::string word(1, '\'');
    word += path.string();
    word += '\'';
    return word;
}

TextScreen screen_of(TestPc& t) {
    TextScreen screen;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            // Rows and columns count from 1, the buffer from 0: row 2, column 1 is the character
            // at byte 160, its attribute at 161.
            screen.bytes[((row - 1) * 80 + column - 1) * 2] = t.character(row, column);
            screen.bytes[((row - 1) * 80 + column - 1) * 2 + 1] = t.attribute(row, column);
        }
    }
    return screen;
}

ScreenAndCursor report_over(const ScreenAndCursor& before, ErrorCode error, std::uint16_t site) {
    TestPc t;
    // The settings count the cursor from 0, ScreenAndCursor from 1.
    t.settings.cursor_row = static_cast<std::uint8_t>(before.cursor_row - 1);
    t.settings.cursor_column = static_cast<std::uint8_t>(before.cursor_column - 1);
    t.prepare = [&](hostpc::HostPc& pc) {
        std::copy(before.screen.bytes.begin(), before.screen.bytes.end(), pc.linear_memory(0xB8000));
    };
    t.run([&](Runtime& rt) {
        at(rt, site);
        raise_error(rt, error);
    });
    return {screen_of(t), t.cursor_row(), t.cursor_column()};
}

std::string TextScreen::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= 80; ++column) text += static_cast<char>(character(row, column));
    // On a blank row the search finds nothing and returns npos; adding 1 wraps it to 0, so the
    // text is empty. Only spaces are cut, zero bytes stay.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string TextScreen::text() const {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
        std::string line = row_text(row);
        // Bytes outside printable ASCII (the banners' box drawing) as dots.
        for (char& c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '.';
        }
        if (row < 10) text += ' ';
        text += std::to_string(row);
        text += '|';
        text += line;
        text += '\n';
    }
    return text;
}

// Keeps a reference to the folder, which must outlive the machine. A program that can't be copied
// throws here, before any machine starts.
DosPc::DosPc(const TempFolder& drive_c) : drive_c_(drive_c) {
    std::filesystem::create_directories(drive_c_.path() / "BIN");
    for (const char* program : {"ZUM.COM", "MCHECK.COM", "PKZIP.EXE", "SNAP.EXE", "VIDLOG.EXE", "VIDSET.EXE"}) {
        std::filesystem::copy_file(dos_build_folder() / program, drive_c_.path() / "BIN" / program,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

std::string DosPc::batch_file(const std::vector<std::string>& prologue, const std::vector<std::string>& lines) const {
    std::string batch = "@echo off\r\n";
    for (const auto& line : prologue) batch += line + "\r\n";
    for (const auto& line : lines) batch += line + "\r\n";
    return batch;
}

// The log is a chain of records: a tag letter, a length word and that many bytes. Records fill the
// current run until an E closes it, so a run without its E is not returned.
std::vector<ArchiverRun> DosPc::archiver_runs() const {
    const std::string log = file_bytes(drive_c_.path() / "PKZIP.LOG");
    std::vector<ArchiverRun> runs;
    ArchiverRun run;
    std::size_t at = 0;
    while (at + 3 <= log.size()) {
        const char tag = log[at];
        const std::size_t length = word_at(log, at + 1);
        const std::string bytes = log.substr(at + 3, length);
        // Moves past the length the record states, even if the log ends sooner; substr() then gave
        // the bytes there were, and the loop ends.
        at += 3 + length;
        switch (tag) {
            case 'T': run.tail = bytes; break;
            case 'D': run.directory = bytes; break;
            // Input adds up over several records, while a repeated T, D or S replaces what came
            // before.
            case 'I': run.standard_input += bytes; break;
            case 'N': run.input_is_device = true; break;
            case 'S': copy_screen(run.screen, bytes, 0); break;
            case 'C':
                if (bytes.size() < 5) return runs;
                run.cursor_row = static_cast<std::uint8_t>(bytes[0]) + 1;
                run.cursor_column = static_cast<std::uint8_t>(bytes[1]) + 1;
                run.video_mode = static_cast<std::uint8_t>(bytes[4]);
                break;
            case 'E':
                runs.push_back(run);
                // A fresh run, or the next one would inherit this one's input and device flag.
                run = ArchiverRun{};
                break;
            // An unknown tag ends the reading; the runs completed so far are kept.
            default: return runs;
        }
    }
    return runs;
}

Snapshot DosPc::snapshot(const std::string& file) const {
    const std::string bytes = file_bytes(drive_c_.path() / file);
    Snapshot snap;
    // A missing or short file leaves taken false and everything else at its defaults.
    if (bytes.size() < kSnapLog) return snap;
    snap.taken = true;
    snap.cursor_row = static_cast<std::uint8_t>(bytes[0]) + 1;
    snap.cursor_column = static_cast<std::uint8_t>(bytes[1]) + 1;
    snap.cursor_start = static_cast<std::uint8_t>(bytes[2]);
    snap.cursor_end = static_cast<std::uint8_t>(bytes[3]);
    snap.video_mode = static_cast<std::uint8_t>(bytes[4]);
    // The directory starts at byte 5 and ends before a zero: with the zero at byte 9 it is 4
    // characters long.
    snap.directory = bytes.substr(5, bytes.find('\0', 5) - 5);
    copy_screen(snap.screen, bytes, kSnapState);
    copy_screen(snap.other_buffer, bytes, kSnapOtherBuffer);
    snap.palette_read = true;
    for (std::size_t i = 0; i < snap.palette.size(); ++i) {
        snap.palette[i] = static_cast<std::uint8_t>(bytes[kSnapPalette + i]);
        // No register holds more than six bits: FFh is the filling nobody overwrote.
        if (snap.palette[i] == 0xFF) snap.palette_read = false;
    }
    const std::size_t log_length = word_at(bytes, kSnapLogLength);
    // Bounded by the stated length and by the file's real size, so a record cut short is dropped.
    // A length of 96 gives two records, at 8092 and 8140.
    for (std::size_t at = kSnapLog; at + kVideoRecord <= kSnapLog + log_length && at + kVideoRecord <= bytes.size();
         at += kVideoRecord) {
        snap.video_calls.push_back(video_call_at(bytes, at));
    }
    return snap;
}

void make_archives(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    std::filesystem::create_directories(folder);
    if (names.empty()) return;
    // One interpreter for all of them: twelve archives cost one start of Python.
    std::string command =
        "python3 -c 'import sys, zipfile\n"
        "for name in sys.argv[1:]:\n"
        "    with zipfile.ZipFile(name, \"w\") as z: z.writestr(\"member.txt\", \"member\")'";
    for (const auto& name : names) {
        // Each name becomes one argument of the script, which makes the archives in that order.
        command += ' ';
        command += shell_quoted(folder / name);
    }
    // A failed Python ends the whole test process, so no test goes on without its archives.
    if (std::system(command.c_str()) != 0) std::abort();
}

}  // namespace zum::test
