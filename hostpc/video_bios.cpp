// The least the batch run needs; the full video BIOS comes next.
#include "video_bios.h"

#include "host_pc.h"
#include "memory_map.h"

namespace zum::hostpc {

// Keeps the video state in the emulated BIOS data area rather than in members: power_on seeds it
// from the settings, and the getters and INT 10h read it back on every call. So power_on must come
// first, and a program that writes those bytes directly changes the later answers.
VideoBios::VideoBios(HostPc& pc) : pc_(pc) {}

void VideoBios::power_on() {
    const auto& s = pc_.settings();
    const std::uint32_t bda = kBiosDataSeg << 4;
    pc_.linear_memory(bda + kBdaVideoMode)[0] = s.video_mode;
    pc_.write16(bda + kBdaColumns, s.video_mode <= 1 ? 40 : 80);
    pc_.linear_memory(bda + kBdaActivePage)[0] = s.video_page;
    // Each page has one word, column in the low byte and row in the high: row 24, column 5 is
    // stored as 1805h. Only the starting page's word is written.
    pc_.write16(bda + kBdaCursorPos + 2 * s.video_page,
                static_cast<std::uint16_t>((s.cursor_row << 8) | s.cursor_column));
    pc_.write16(bda + kBdaCursorShape, s.cursor_shape);
}

std::uint8_t VideoBios::mode() const { return pc_.read8((kBiosDataSeg << 4) + kBdaVideoMode); }
std::uint16_t VideoBios::text_segment() const { return mode() == 7 ? kMonoTextSeg : kColourTextSeg; }
int VideoBios::columns() const { return mode() <= 1 ? 40 : 80; }
std::uint8_t VideoBios::active_page() const { return pc_.read8((kBiosDataSeg << 4) + kBdaActivePage); }
std::uint8_t VideoBios::cursor_row(std::uint8_t page) const {
    // The row is the high byte of the page's word, hence the extra 1.
    return pc_.read8((kBiosDataSeg << 4) + kBdaCursorPos + 2 * page + 1);
}
std::uint8_t VideoBios::cursor_column(std::uint8_t page) const {
    return pc_.read8((kBiosDataSeg << 4) + kBdaCursorPos + 2 * page);
}
std::uint16_t VideoBios::cursor_shape() const { return pc_.read16((kBiosDataSeg << 4) + kBdaCursorShape); }

void VideoBios::int10(Regs& regs) {
    switch (regs.ah()) {
        case 0x0F:
            regs.set_al(mode());
            regs.set_ah(static_cast<std::uint8_t>(columns()));
            regs.set_bh(active_page());
            return;
        case 0x03:
            regs.set_dh(cursor_row(regs.bh()));
            regs.set_dl(cursor_column(regs.bh()));
            regs.cx = cursor_shape();
            return;
        // Other functions return with the registers untouched.
        default: return;
    }
}

// Every port reads as all ones, and writes are dropped.
std::uint8_t VideoBios::port_in(std::uint16_t) { return 0xFF; }
void VideoBios::port_out(std::uint16_t, std::uint8_t) {}

}  // namespace zum::hostpc
