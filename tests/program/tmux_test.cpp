// The screens in a real terminal: show_screens draws them in a tmux pane of 80 x
// 25 through the run time and the terminal display; the pane, read back with its
// colours, must show what the text buffer holds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host_command.h"
#include "screen_support.h"

namespace zum::test {
namespace {

struct Pane {
    std::string capture;  // capture-pane -e: the glyphs with their colours
    std::string dump;     // the text buffer and cursor, as show_screens wrote them
    std::string raw;      // every byte show_screens sent to the terminal
};

// A tmux command on the tests' own server, which knows no user configuration.
HostCommandResult tmux(const std::string& socket, std::vector<std::string> words) {
    std::vector<std::string> argv = {"tmux", "-f", "/dev/null", "-S", socket};
    argv.insert(argv.end(), words.begin(), words.end());
    return run_host_command({.argv = argv});
}

Pane show_in_tmux(const std::string& what) {
    TempFolder folder;
    const std::string socket = (folder / "tmux.sock").string();
    const std::string dump = (folder / "dump").string();
    const std::string raw = (folder / "raw").string();
    // The program waits for a key, so that the pane's output is piped to a file
    // from its first byte.
    const std::string command =
        "stty -echo; read go; " + shell_quote(SHOW_SCREENS) + " " + what + " " + shell_quote(dump) + "; sleep 60";
    tmux(socket, {"new-session", "-d", "-x", "80", "-y", "25", command});
    tmux(socket, {"pipe-pane", "-o", "-t", "0", "cat > " + shell_quote(raw)});
    tmux(socket, {"send-keys", "-t", "0", "Enter"});
    Pane pane;
    for (int i = 0; i < 200 && !std::filesystem::exists(dump); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The terminal has what the program wrote once the pane stops changing.
    std::string last;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pane.capture = tmux(socket, {"capture-pane", "-p", "-e", "-N", "-t", "0"}).output;
        if (!pane.capture.empty() && pane.capture == last) break;
        last = pane.capture;
    }
    tmux(socket, {"kill-server"});
    pane.dump = read_host_file(dump);
    pane.raw = read_host_file(raw);
    return pane;
}

// Compares every cell of the pane with the dump; gives the first difference.
std::string pane_mismatch(const Pane& pane) {
    if (pane.dump.size() != 25 * 80 * 2 + 2) return "no dump";
    VirtualTerminal term;
    term.read_lines();
    term.feed(pane.capture);
    if (term.stray_controls != 0) return "stray controls in the pane";
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            const auto ch = static_cast<std::uint8_t>(pane.dump[static_cast<std::size_t>((r * 80 + c) * 2)]);
            const auto a = static_cast<std::uint8_t>(pane.dump[static_cast<std::size_t>((r * 80 + c) * 2 + 1)]);
            const TermCell& cell = term.at(r, c);
            const std::string where = "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1);
            if (cell.glyph != hostpc::kCp437[ch]) return where + ": glyph";
            if (cell.fg != terminal_colour(a & 0x0F)) return where + ": foreground " + std::to_string(cell.fg);
            if (cell.bg != terminal_colour((a >> 4) & 7)) return where + ": background " + std::to_string(cell.bg);
        }
    }
    return "";
}

TEST(RealTerminal, TheProgressScreenShowsInTmuxAsTheBufferHoldsIt) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    const Pane pane = show_in_tmux("progress");
    EXPECT_EQ(pane_mismatch(pane), "");
    // The name's 1Bh byte is the left arrow, and the rest of the name follows it.
    EXPECT_NE(pane.capture.find("AB←CD.ZIP"), std::string::npos);
    EXPECT_NE(pane.capture.find("FILE NUMBER    1"), std::string::npos);
    // What went to the terminal holds the glyph and no escape but the display's
    // own sequences.
    ASSERT_NE(pane.raw.find("AB←CD.ZIP"), std::string::npos);
    VirtualTerminal term;
    term.feed(pane.raw);
    EXPECT_EQ(term.unknown_sequences, 0);
    EXPECT_EQ(term.stray_controls, 0);
}

TEST(RealTerminal, TheCreditsShowInTmuxAsTheBufferHoldsThem) {
    if (!host_program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    const Pane pane = show_in_tmux("credits");
    EXPECT_EQ(pane_mismatch(pane), "");
    ASSERT_EQ(pane.dump.size(), 25u * 80 * 2 + 2);
    EXPECT_EQ(pane.dump[25 * 80 * 2], 17) << "the cursor is left on row 18";
}

}  // namespace
}  // namespace zum::test
