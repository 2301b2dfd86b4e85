// How many bytes the terminal display writes when a progress screen is drawn over
// the one before it, against a full repaint of the same screen. The terminal is
// a file here; the display is the real one, driven through the run time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "driver/batch.h"
#include "driver/screens.h"
#include "hostpc/host_pc.h"

namespace {

// Carries what measure needs through the untyped context pointer of program_run; it owns neither
// the PC nor the descriptor.
struct Bench {
    zum::hostpc::HostPc* pc;
    int fd;
};

// The file starts empty, so its size is the total written so far, and the difference of two calls
// is what one drawing cost.
long written(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return static_cast<long>(st.st_size);
}

zum::StrValue name_value(zum::Runtime& rt, const std::string& name) {
    return zum::str_from_bytes(rt, static_cast<std::uint32_t>(name.size()),
                               reinterpret_cast<const std::uint8_t*>(name.data()));
}

// Draws one progress screen over whatever the previous call left, then has the same screen painted
// again in full for comparison.
void measure(zum::Runtime& rt, Bench& b, const char* what, const std::string& name, std::int16_t number) {
    auto& display = b.pc->display();
    // A copy of the counters, not a reference: the differences below need the values from before
    // the drawing.
    const auto log = display.log();
    const long before = written(b.fd);
    zum::show_progress(rt, name_value(rt, name), number);
    display.show_now();
    const long diff = written(b.fd) - before;
    // The three counts are taken before the forced repaint, which would otherwise be added to
    // them.
    const long cells = display.log().cells_drawn - log.cells_drawn;
    const long moves = display.log().cursor_moves - log.cursor_moves;
    const long sgr = display.log().attribute_changes - log.attribute_changes;
    const long full_before = written(b.fd);
    // An empty child end makes the display treat the screen as lost, so the next show_now repaints
    // it whole.
    display.child_ended(zum::hostpc::ChildEnd{});
    display.show_now();
    const long full = written(b.fd) - full_before;
    std::printf(
        "%-44s %6ld bytes, %4ld cells, %3ld cursor moves, %2ld colour changes; full repaint %6ld bytes (%.1f%%)\n",
        what, diff, cells, moves, sgr, full, 100.0 * static_cast<double>(diff) / static_cast<double>(full));
}

void run(zum::Runtime& rt, void* context) {
    auto& b = *static_cast<Bench*>(context);
    zum::program_start(rt);
    // The order matters: each label describes the change from the screen before it, such as 9 to
    // 10, where the number gains a digit.
    measure(rt, b, "first progress screen (terminal taken over)", "FIRST.ZIP", 1);
    measure(rt, b, "second over the first (black to red)", "SECOND.ZIP", 2);
    measure(rt, b, "third over the second (name and number)", "THIRD.ZIP", 3);
    measure(rt, b, "next over one of the same name length", "FOURTH.ZIP", 4);
    measure(rt, b, "a shorter name, number 9", "SAME.ZIP", 9);
    measure(rt, b, "number 10 over 9, the same name", "SAME.ZIP", 10);
    zum::program_end(rt);
}

}  // namespace

int main() {
    const auto path = std::filesystem::temp_directory_path() / ("zum-display-bench-" + std::to_string(::getpid()));
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    zum::hostpc::PcSettings settings;
    settings.display_fd = fd;
    // Set by hand, since the descriptor is a plain file.
    settings.display_is_terminal = true;
    // Index 2 is drive C.
    settings.drives[2] = std::filesystem::temp_directory_path();
    zum::hostpc::HostPc pc(settings);
    Bench b{&pc, fd};
    pc.run_program(sizeof(zum::Program), [&](void* data, std::uint16_t psp, std::uint16_t data_end) {
        // Built in the memory run_program lends, whose size was passed as sizeof(zum::Program), so
        // it is not deleted here.
        auto* program = new (data) zum::Program{};
        zum::program_run(program->rt, pc, zum::ProgramImage{psp, data_end}, run, &b);
    });
    ::close(fd);
    std::filesystem::remove(path);
    return 0;
}
