// The video BIOS of the emulated PC: the INT 10h functions the program uses, with
// their fields in the BIOS data area, and the ports of the adapter.
#include "hostpc/video/video_bios.h"

#include "hostpc/core/memory_map.h"

namespace zum::hostpc {

namespace {

// What the BIOS writes to the CGA mode register, and keeps a copy of, per mode.
std::uint8_t mode_register_value(std::uint8_t mode) {
    constexpr std::uint8_t kValues[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
    return mode < 8 ? kValues[mode] : 0x29;
}

constexpr std::uint16_t kColourShape = 0x0607;
constexpr std::uint16_t kMonoShape = 0x0B0C;

}  // namespace

VideoBios::VideoBios(PcMemory& memory, const PcSettings& settings) : memory_(memory), settings_(settings) {}

std::uint32_t VideoBios::bda(std::uint16_t offset) const { return (std::uint32_t{kBiosDataSeg} << 4) + offset; }

bool VideoBios::ega_or_better() const {
    const Adapter a = settings_.adapter;
    return a == Adapter::ega || a == Adapter::vga;
}

bool VideoBios::monochrome() const { return mode() == 7; }

void VideoBios::power_on() {
    const auto& s = settings_;
    set_mode(s.video_mode, true);
    log_.modes_set.clear();
    log_.mode_register_writes.clear();
    memory_.at(bda(kBdaActivePage))[0] = s.video_page;
    memory_.write16(bda(kBdaPageStart), static_cast<std::uint16_t>(s.video_page * page_size()));
    memory_.write16(bda(static_cast<std::uint16_t>(kBdaCursorPos + 2 * s.video_page)),
                    static_cast<std::uint16_t>((s.cursor_row << 8) | s.cursor_column));
    memory_.write16(bda(kBdaCursorShape), s.cursor_shape);
}

void VideoBios::set_mode(std::uint8_t mode, bool clear) {
    log_.modes_set.push_back(mode);
    memory_.at(bda(kBdaVideoMode))[0] = mode;
    memory_.write16(bda(kBdaColumns), static_cast<std::uint16_t>(columns()));
    memory_.write16(bda(kBdaPageSize), static_cast<std::uint16_t>(page_size()));
    memory_.write16(bda(kBdaPageStart), 0);
    for (int page = 0; page < 8; ++page) memory_.write16(bda(static_cast<std::uint16_t>(kBdaCursorPos + 2 * page)), 0);
    memory_.write16(bda(kBdaCursorShape), monochrome() ? kMonoShape : kColourShape);
    memory_.at(bda(kBdaActivePage))[0] = 0;
    memory_.write16(bda(kBdaCrtcPort), monochrome() ? 0x3B4 : 0x3D4);
    memory_.at(bda(kBdaModeRegister))[0] = mode_register_value(mode);
    memory_.at(bda(kBdaPalette))[0] = 0x30;
    mode_register_ = mode_register_value(mode);
    if (!clear) return;
    // Every page of the buffer: blanks in light grey on black.
    const std::uint32_t start = std::uint32_t{text_segment()} << 4;
    const std::uint32_t size = monochrome() ? 0x1000 : 0x4000;
    for (std::uint32_t at = start; at < start + size; at += 2) memory_.write16(at, 0x0720);
}

std::uint8_t VideoBios::mode() const { return memory_.read8(bda(kBdaVideoMode)); }
std::uint16_t VideoBios::text_segment() const { return mode() == 7 ? kMonoTextSeg : kColourTextSeg; }
int VideoBios::columns() const { return mode() <= 1 ? 40 : 80; }
std::uint8_t VideoBios::active_page() const { return memory_.read8(bda(kBdaActivePage)); }
std::uint32_t VideoBios::page_address() const {
    return (std::uint32_t{text_segment()} << 4) + active_page() * page_size();
}
std::uint8_t VideoBios::cursor_row(std::uint8_t page) const {
    return memory_.read8(bda(static_cast<std::uint16_t>(kBdaCursorPos + 2 * page + 1)));
}
std::uint8_t VideoBios::cursor_column(std::uint8_t page) const {
    return memory_.read8(bda(static_cast<std::uint16_t>(kBdaCursorPos + 2 * page)));
}
std::uint16_t VideoBios::cursor_shape() const { return memory_.read16(bda(kBdaCursorShape)); }

void VideoBios::place_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    memory_.write16(bda(static_cast<std::uint16_t>(kBdaCursorPos + 2 * (page & 7))),
                    static_cast<std::uint16_t>((row << 8) | column));
}

void VideoBios::set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    ++log_.cursor_sets;
    memory_.write16(bda(static_cast<std::uint16_t>(kBdaCursorPos + 2 * (page & 7))),
                    static_cast<std::uint16_t>((row << 8) | column));
}

void VideoBios::load_palette(const Regs& regs) {
    ++log_.palette_loads;
    const std::uint8_t* table = memory_.at(linear(FarPtr{regs.es, regs.dx}));
    for (std::size_t i = 0; i < log_.last_palette.size(); ++i) log_.last_palette[i] = table[i];
}

// Function 12h, BL = 10h: an EGA or better answers with its configuration; any
// other adapter leaves BL as it was.
void VideoBios::ega_information(Regs& regs) const {
    if (!ega_or_better()) return;
    regs.set_bh(monochrome() ? 1 : 0);
    regs.set_bl(3);  // 256 KiB
    regs.cx = 0x0009;
}

// Function 1Ah, AL = 00h: only a VGA knows it; its display code is 08h for a
// colour display, 07h for a monochrome one.
void VideoBios::display_combination(Regs& regs) const {
    if (settings_.adapter != Adapter::vga) return;
    regs.set_al(0x1A);
    regs.set_bl(monochrome() ? 0x07 : 0x08);
    regs.set_bh(0);
}

void VideoBios::int10(Regs& regs) {
    log_.functions.push_back(regs.ah());
    if (log_.observer) log_.observer(regs);
    switch (regs.ah()) {
        case 0x00: set_mode(regs.al() & 0x7F, (regs.al() & 0x80) == 0); return;
        case 0x01:
            log_.shapes_set.push_back(regs.cx);
            memory_.write16(bda(kBdaCursorShape), regs.cx);
            return;
        case 0x02: set_cursor(regs.bh(), regs.dh(), regs.dl()); return;
        case 0x03:
            regs.set_dh(cursor_row(regs.bh() & 7));
            regs.set_dl(cursor_column(regs.bh() & 7));
            regs.cx = cursor_shape();
            return;
        case 0x0B:
            if (regs.bh() == 0) {
                ++log_.border_sets;
                log_.border = regs.bl() & 0x0F;
            }
            return;
        case 0x0F:
            regs.set_al(mode());
            regs.set_ah(static_cast<std::uint8_t>(columns()));
            regs.set_bh(active_page());
            return;
        case 0x10:
            if (regs.al() == 0x02 && ega_or_better()) load_palette(regs);
            return;
        case 0x12:
            if (regs.bl() == 0x10) ega_information(regs);
            return;
        case 0x1A:
            if (regs.al() == 0x00) display_combination(regs);
            return;
        default: return;
    }
}

std::uint8_t VideoBios::port_in(std::uint16_t port) {
    if (port == 0x3DA) {
        // The horizontal retrace (bit 0) comes once in four reads, so a loop that
        // waits for it ends; a wait is counted when a read sees it begin.
        ++log_.status_reads;
        const bool set = retrace_phase_++ % 4 == 0;
        if (set && !status_was_set_) ++log_.retrace_waits;
        status_was_set_ = set;
        return set ? 0x09 : 0x00;
    }
    if (port == 0x3BA) {
        // A Hercules card's vertical sync in bit 7 comes and goes; a plain
        // monochrome card leaves it still.
        const bool hercules = settings_.adapter == Adapter::hercules;
        return static_cast<std::uint8_t>(hercules && (hercules_reads_++ / 8) % 2 ? 0x80 : 0x00);
    }
    return 0xFF;
}

void VideoBios::port_out(std::uint16_t port, std::uint8_t value) {
    if (port == 0x3D8) {
        log_.mode_register_writes.push_back(value);
        mode_register_ = value;
    }
}

}  // namespace zum::hostpc
