// DOS's handle table: handles 0 to 4 are the standard devices, files and devices
// opened later take the lowest free handle.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "hostpc/kernel/drives.h"

namespace zum::hostpc {

struct OpenHandle {
    bool in_use = false;
    DosDevice device = DosDevice::none;  // none: a host file
    int fd = -1;                         // the host file, or the device's stream
    bool own_fd = false;                 // a device's stream of its own, closed with the handle
    int drive = -1;                      // of a file
    std::filesystem::path host;          // of a file
    std::uint8_t access = 0;             // 0 read, 1 write, 2 both
    std::int64_t position = 0;
    std::uint16_t device_info = 0;  // as function 4400h reports it
    bool written = false;
};

class HandleTable {
public:
    static constexpr int kHandles = 20;  // DOS's default per program

    HandleTable(int stdin_fd, int stdout_fd);
    ~HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // The lowest free handle, or nothing when all are taken.
    std::optional<std::uint16_t> add(OpenHandle handle);
    OpenHandle* get(std::uint16_t handle);
    // Closes the host file of a file handle; gives the errno of the close.
    int remove(std::uint16_t handle);

    // Device information words: bit 7 a device, bit 6 of a device not at the end
    // of its input, bit 5 raw mode; of a file, bits 0 to 5 the drive and bit 6 not
    // written to.
    static std::uint16_t device_info_of(DosDevice device);
    static std::uint16_t file_info_of(int drive) { return static_cast<std::uint16_t>(0x40 | (drive & 0x3F)); }

private:
    std::array<OpenHandle, kHandles> handles_;
};

}  // namespace zum::hostpc
