// What an emulated PC is made of: the machine, its DOS, its display, its drives
// and its environment. The host program fills these from the host; tests choose.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zum::hostpc {

enum class Cpu : std::uint8_t { i8088, i8086, i80186, i80286, i80386 };
enum class Adapter : std::uint8_t { cga, ega, vga, mda, hercules };

// A critical error the DOS kernel raises for a drive instead of doing the call.
struct InjectedCriticalError {
    char drive;           // 'A' to 'Z'
    std::uint8_t code;    // DOS's critical-error code: 2 drive not ready, 0Bh read fault, 0Ch general failure
    int after_calls = 0;  // calls on that drive that succeed first
    bool once = false;    // only the first failing call
};

struct PcSettings {
    // The machine.
    Cpu cpu = Cpu::i80386;
    bool coprocessor = false;
    std::uint16_t memory_top_seg = 0xA000;  // conventional memory ends here: 640 KiB
    std::uint8_t dos_major = 5;
    std::uint8_t dos_minor = 0;

    // The display.
    Adapter adapter = Adapter::vga;
    std::uint8_t video_mode = 3;
    std::uint8_t video_page = 0;
    std::uint8_t cursor_row = 0;  // 0-based, as the BIOS keeps it
    std::uint8_t cursor_column = 0;
    std::uint16_t cursor_shape = 0x0607;
    bool compaq_rom = false;  // the ROM holds "COMPAQ" at F000:FFEAh
    // Where the text buffer is shown: a file descriptor, and whether it is a
    // terminal that takes cursor addressing and colours (cells drawn in place while
    // its window holds the screen) or not (plain text of each full screen).
    int display_fd = -1;
    bool display_is_terminal = false;
    // That terminal's window (0: not known; a file standing for a terminal counts
    // as 80 x 25 when the descriptor gives no size) and where its cursor stood at
    // start, 0-based (-1: it did not say).
    int terminal_rows = 0;
    int terminal_columns = 0;
    int terminal_cursor_row = -1;
    int terminal_cursor_column = -1;
    // The terminal erases cells in the background colour in force, so that a run
    // of blanks can go out as one erase.
    bool terminal_erases_in_colour = true;
    // zum -q: the display writes no screens, only the line of each child's run
    // that left its archive without the comment, and the host's lines.
    bool quiet = false;

    // The environment block, entries in this order ("NAME=value").
    std::vector<std::string> environment;

    // Drives: a host folder per letter, and where the program starts.
    std::array<std::optional<std::filesystem::path>, 26> drives;
    char start_drive = 'C';
    std::string start_directory;  // DOS path below the root, without leading "\"

    // Critical errors to inject, per drive.
    std::vector<InjectedCriticalError> critical_errors;

    // The folder of the host program, where the command interpreter looks last.
    std::filesystem::path program_folder;
    // The host's PATH as folders, for the command interpreter.
    std::vector<std::filesystem::path> path_folders;
    // zum --check: the archiver may only look. The command interpreter runs no
    // program but the stand-in beside the host program (PKZIP.EXE in
    // program_folder), and that one with "--check"; meeting another stops the run.
    bool check_only = false;
    // The signals the host program was started with ignored, when it recorded
    // them: its children get these ignored and every other signal at its default.
    std::optional<std::vector<int>> signals_ignored_at_start;
    // Standard streams the command interpreter hands to host programs.
    int stdin_fd = 0;
    int stdout_fd = 1;
    int stderr_fd = 2;

    // For tests: Z:\COMMAND.COM records each command tail it is given (count byte,
    // text and carriage return) and returns at once, running nothing; the hook, when
    // set, runs in its place while the child "runs".
    bool record_commands = false;
    std::function<void(const std::string& tail)> child_hook;
};

}  // namespace zum::hostpc
