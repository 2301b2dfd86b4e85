// The emulated video BIOS (INT 10h), the text buffer's adapter and its ports.
#pragma once

#include <cstdint>

#include "../machine/machine.h"

namespace zum::hostpc {

class HostPc;

class VideoBios {
public:
    explicit VideoBios(HostPc& pc);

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
    // The cursor as the BIOS keeps it for a page: 0-based row and column.
    std::uint8_t cursor_row(std::uint8_t page) const;
    std::uint8_t cursor_column(std::uint8_t page) const;
    std::uint16_t cursor_shape() const;
    bool cursor_visible() const { return (cursor_shape() & 0x2000) == 0; }

private:
    HostPc& pc_;
};

}  // namespace zum::hostpc
