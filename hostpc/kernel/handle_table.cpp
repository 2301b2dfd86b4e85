// DOS's handle table: the standard devices on handles 0 to 4, the lowest free
// handle for each file or device opened.
#include "hostpc/kernel/handle_table.h"

#include <unistd.h>

#include <cerrno>

namespace zum::hostpc {

namespace {

// `own_fd` stays false, so neither `remove` nor the destructor closes `fd`: the stream remains the
// caller's.
OpenHandle standard_device(DosDevice device, int fd, std::uint8_t access) {
    OpenHandle h;
    h.in_use = true;
    h.device = device;
    h.fd = fd;
    h.access = access;
    h.device_info = HandleTable::device_info_of(device);
    return h;
}

}  // namespace

std::uint16_t HandleTable::device_info_of(DosDevice device) {
    switch (device) {
        case DosDevice::con: return 0x80D3;  // standard input and output
        case DosDevice::nul: return 0x80C4;
        case DosDevice::prn:
        case DosDevice::lpt: return 0xA0C0;
        default: return 0x80C0;
    }
}

HandleTable::HandleTable(int stdin_fd, int stdout_fd) {
    handles_[0] = standard_device(DosDevice::con, stdin_fd, 0);
    handles_[1] = standard_device(DosDevice::con, stdout_fd, 1);
    // Handles 1 and 2 share one descriptor; removing either frees its slot and leaves the other's
    // stream open.
    handles_[2] = standard_device(DosDevice::con, stdout_fd, 1);
    // With -1 there is no host stream behind the handle, and `remove` has nothing to close.
    handles_[3] = standard_device(DosDevice::aux, -1, 2);
    handles_[4] = standard_device(DosDevice::prn, -1, 1);
}

HandleTable::~HandleTable() {
    for (std::uint16_t h = 0; h < kHandles; ++h) {
        if (handles_[h].in_use && (handles_[h].device == DosDevice::none || handles_[h].own_fd)) remove(h);
    }
}

// Handles 0 to 4 start taken, so the first add gives 5; after `remove(1)` the next gives 1.
std::optional<std::uint16_t> HandleTable::add(OpenHandle handle) {
    for (std::uint16_t h = 0; h < kHandles; ++h) {
        if (!handles_[h].in_use) {
            handle.in_use = true;
            handles_[h] = std::move(handle);
            return h;
        }
    }
    return std::nullopt;
}

// The pointer leads into the table itself: once the handle is removed, it shows an empty or reused
// slot.
OpenHandle* HandleTable::get(std::uint16_t handle) {
    if (handle >= kHandles || !handles_[handle].in_use) return nullptr;
    return &handles_[handle];
}

int HandleTable::remove(std::uint16_t handle) {
    OpenHandle* h = get(handle);
    if (h == nullptr) return EBADF;
    int error = 0;
    // A failed close is only reported: the slot is freed either way, so the handle can't be closed
    // twice.
    if ((h->device == DosDevice::none || h->own_fd) && h->fd >= 0 && ::close(h->fd) != 0) error = errno;
    *h = OpenHandle{};
    return error;
}

}  // namespace zum::hostpc
