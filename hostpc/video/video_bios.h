// The emulated video BIOS (INT 10h), the text buffer's adapter and its ports.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "hostpc/core/pc_memory.h"
#include "hostpc/core/settings.h"
#include "machine/machine.h"

namespace zum::hostpc {

// What the program asked of the adapter, for tests.
struct VideoLog {
    // Reads of the CGA status register, and the retraces they saw begin: a
    // snow-avoiding store waits for exactly one.
    long status_reads = 0;
    long retrace_waits = 0;
    std::vector<std::uint8_t> mode_register_writes;  // port 3D8h, in order
    int palette_loads = 0;
    std::array<std::uint8_t, 17> last_palette{};
    std::vector<std::uint16_t> shapes_set;  // INT 10h function 01h, in order
    int cursor_sets = 0;                    // INT 10h function 02h
    std::vector<std::uint8_t> modes_set;    // INT 10h function 00h
    int border_sets = 0;
    std::uint8_t border = 0;
    std::vector<std::uint8_t> functions;  // every INT 10h function (AH), in order
    // Called at every INT 10h before the BIOS answers, when a test sets it.
    std::function<void(const Regs&)> observer;
};

class VideoBios {
public:
    VideoBios(PcMemory& memory, const PcSettings& settings);

    // Sets up the BIOS data area, the text buffer and the ROM for the adapter and
    // mode of the settings.
    void power_on();
    void int10(Regs& regs);
    std::uint8_t port_in(std::uint16_t port);
    void port_out(std::uint16_t port, std::uint8_t value);

    std::uint8_t mode() const;
    std::uint16_t text_segment() const;
    int columns() const;
    std::uint8_t active_page() const;
    std::uint32_t page_size() const { return columns() == 40 ? 2048u : 4096u; }
    // The linear address of the active page's first cell.
    std::uint32_t page_address() const;
    // The cursor as the BIOS keeps it for a page: 0-based row and column.
    std::uint8_t cursor_row(std::uint8_t page) const;
    std::uint8_t cursor_column(std::uint8_t page) const;
    // Puts a page's cursor where the host's terminal has it at start, as the BIOS
    // would have left it before the program (no INT 10h call is counted).
    void place_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
    std::uint16_t cursor_shape() const;
    bool cursor_visible() const { return (cursor_shape() & 0x2000) == 0; }
    // The CGA mode register as last written (bit 3: the display is on).
    std::uint8_t mode_register() const { return mode_register_; }

    VideoLog& log() { return log_; }

private:
    bool ega_or_better() const;
    bool monochrome() const;
    void set_mode(std::uint8_t mode, bool clear);
    void set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
    void load_palette(const Regs& regs);
    void ega_information(Regs& regs) const;
    void display_combination(Regs& regs) const;
    std::uint32_t bda(std::uint16_t offset) const;

    PcMemory& memory_;
    const PcSettings& settings_;
    VideoLog log_;
    std::uint8_t mode_register_ = 0;
    std::uint32_t retrace_phase_ = 0;
    bool status_was_set_ = true;
    std::uint32_t hercules_reads_ = 0;
};

}  // namespace zum::hostpc
