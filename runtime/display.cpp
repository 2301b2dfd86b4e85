// Taking over the display at start, handing it to a child program and back, and
// giving it back at the end. Nothing here clears the screen: whatever it shows
// stays, and the program's output starts at the cursor found.
#include "runtime/display.h"

#include "runtime/byte_copies.h"
#include "runtime/runtime.h"

namespace zum {

namespace {

constexpr std::uint8_t kMonoMode = 7;

struct ModeGeometry {
    std::uint8_t columns;
    std::uint16_t buffer_seg;
    std::uint16_t page_size;
    bool snow_prone;  // the 80-column colour modes show snow on a CGA
};

// Modes 0 to 3 and 7; any other mode is taken as an 80-column colour text mode.
constexpr ModeGeometry kModes[8] = {
    {40, 0xB800, 2048, false}, {40, 0xB800, 2048, false}, {80, 0xB800, 4096, true},  {80, 0xB800, 4096, true},
    {80, 0xB800, 4096, false}, {80, 0xB800, 4096, false}, {80, 0xB800, 4096, false}, {80, 0xB000, 4096, false},
};

constexpr ModeGeometry geometry_of(std::uint8_t mode) { return kModes[mode < 8 ? mode : 3]; }

constexpr std::uint8_t kColourPalette[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                             0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
constexpr std::uint8_t kMonoPalette[17] = {0x00, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x00,
                                           0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x00};

// Display combination codes of a VGA or an MCGA.
constexpr std::uint8_t kVgaDisplays[4] = {0x07, 0x08, 0x0B, 0x0C};

constexpr std::uint8_t kCompaq[6] = {'C', 'O', 'M', 'P', 'A', 'Q'};

Regs video_call(Runtime& rt, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    rt.pc->int86(0x10, r);
    return r;
}

bool ega_answers(Runtime& rt) { return video_call(rt, 0x1200, 0x0010).bl() != 0x10; }

bool vga_answers(Runtime& rt) {
    const Regs r = video_call(rt, 0x1A00);
    if (r.al() != 0x1A) return false;
    for (std::uint8_t code : kVgaDisplays) {
        if (r.bl() == code) return true;
    }
    return false;
}

bool rom_says_compaq(Runtime& rt) {
    const std::uint8_t* rom = rt.pc->memory(FarPtr{0xF000, 0xFFEA});
    for (int i = 0; i < 6; ++i) {
        if (rom[i] != kCompaq[i]) return false;
    }
    return true;
}

bool monochrome_card(Runtime& rt) {
    Regs r{};
    rt.pc->int86(0x11, r);
    return ((r.ax >> 4) & 3) == 3;
}

// A Hercules card's vertical sync (bit 7 of its status port) changes; a plain
// monochrome card's stays put.
bool hercules_answers(Runtime& rt) {
    const std::uint8_t first = rt.pc->in(0x3BA) & 0x80;
    for (std::uint16_t i = 0; i < 0x8000; ++i) {
        if ((rt.pc->in(0x3BA) & 0x80) != first) return true;
    }
    return false;
}

// The hardware cursor at the logical one, through the BIOS whether it shows or not.
void set_cursor(Runtime& rt) {
    video_call(rt, 0x0200, static_cast<std::uint16_t>(rt.screen.page << 8), 0, screen_cursor_word(rt.screen));
}

// The shape becomes the one in force, and the BIOS is told.
void set_shape_in_force(Runtime& rt, std::uint16_t shape) {
    rt.screen.shape = shape;
    video_call(rt, 0x0100, 0, shape);
}

void load_palette(Runtime& rt) {
    ScreenState& s = rt.screen;
    if (!s.ega && !s.vga) return;
    copy_bytes(s.palette, s.mode == kMonoMode ? kMonoPalette : kColourPalette, sizeof s.palette);
    const FarPtr table = rt.pc->far_address(s.palette);
    Regs r{};
    r.ax = 0x1002;
    r.es = table.seg;
    r.dx = table.off;
    rt.pc->int86(0x10, r);
}

// The BIOS of some adapters reports shapes that draw the cursor badly in mode 7.
std::uint16_t start_shape_of(std::uint16_t reported, std::uint8_t mode) {
    if (reported == 0x0607 && mode == kMonoMode) return 0x0B0C;
    if (reported == 0x0067) return 0x0607;
    return reported;
}

}  // namespace

void display_identify_adapter(Runtime& rt) {
    ScreenState& s = rt.screen;
    const EnvOption snow = env_option(rt, "CGASNOWCHK");
    const EnvOption herc = env_option(rt, "HERC");
    const EnvOption vga = env_option(rt, "VGA");
    if (snow != EnvOption::absent) {
        // The user has decided: the adapter is not asked.
        s.snow_avoidance = snow == EnvOption::yes;
    } else {
        s.ega = ega_answers(rt);
        s.vga = (s.ega && vga == EnvOption::yes) || vga_answers(rt);
        s.snow_avoidance = !s.ega && !s.vga && !rom_says_compaq(rt);
    }
    if (monochrome_card(rt)) s.hercules = herc == EnvOption::yes || hercules_answers(rt);
}

void display_start(Runtime& rt) {
    ScreenState& s = rt.screen;
    s.attribute = 0x07;
    s.border = 0;
    const Regs mode = video_call(rt, 0x0F00);
    s.mode = mode.al();
    s.start_mode = s.mode;
    s.page = mode.bh();
    const ModeGeometry g = geometry_of(s.mode);
    s.columns = g.columns;
    s.rows = 25;
    s.buffer_seg = g.buffer_seg;
    s.page_size = g.page_size;
    s.page_start = static_cast<std::uint16_t>(s.page * g.page_size);
    s.snow_avoidance = s.snow_avoidance && g.snow_prone;

    const Regs cursor = video_call(rt, 0x0300, static_cast<std::uint16_t>(s.page << 8));
    // A screen of more rows is worked as one of 25.
    s.row = static_cast<std::uint8_t>(cursor.dh() < s.rows ? cursor.dh() + 1 : s.rows);
    s.column = static_cast<std::uint8_t>(cursor.dl() < s.columns ? cursor.dl() + 1 : s.columns);
    s.start_shape = start_shape_of(cursor.cx, s.mode);
    set_shape_in_force(rt, static_cast<std::uint16_t>(s.start_shape | kCursorOff));
    screen_record_cursor(rt);
    load_palette(rt);
    if (s.row == s.rows) screen_end_line(rt);
}

// The child writes from where the program's output stopped, with a cursor shown.
void display_suspend(Runtime& rt) {
    set_cursor(rt);
    set_shape_in_force(rt, static_cast<std::uint16_t>(rt.screen.start_shape & ~kCursorOff));
}

// Nothing is read back: the program's own cursor and colours hold again.
void display_resume(Runtime& rt) {
    rt.screen.shape = static_cast<std::uint16_t>(rt.screen.start_shape | kCursorOff);
    screen_record_cursor(rt);
    set_shape_in_force(rt, rt.screen.shape);
}

void display_finish(Runtime& rt) {
    ScreenState& s = rt.screen;
    load_palette(rt);
    set_cursor(rt);
    set_shape_in_force(rt, s.start_shape);
    if (s.mode != s.start_mode) video_call(rt, s.start_mode);
}

}  // namespace zum
