// The emulated PC's memory.
#include "hostpc/core/pc_memory.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "machine/bytes.h"

namespace zum::hostpc {

namespace {

// Keeps the PC's memory as one flat, zeroed block and converts between far addresses, linear
// addresses and host pointers. Word access takes a linear address unchecked, so both bytes must
// lie inside the block; the string and byte reads shorten themselves at its end instead.
std::uint8_t* zeroed_bytes() {
    auto* bytes = static_cast<std::uint8_t*>(std::calloc(kMemoryWithWrap, 1));
    if (bytes == nullptr) throw std::bad_alloc();
    return bytes;
}

}  // namespace

PcMemory::PcMemory() : bytes_(zeroed_bytes()) {}

std::uint16_t PcMemory::read16(std::uint32_t address) const { return read_le16(bytes_.get() + address); }

void PcMemory::write16(std::uint32_t address, std::uint16_t value) { write_le16(bytes_.get() + address, value); }

std::string PcMemory::read_string(FarPtr from, std::size_t limit, std::uint8_t terminator) const {
    const std::uint32_t start = linear(from);
    const std::uint8_t* text = bytes_.get() + start;
    // The highest far address, FFFF:FFFF, is linear 10FFEFh, still below the block's 110000h, so
    // the subtraction cannot wrap; 17 bytes are left there.
    const std::size_t most = std::min<std::size_t>(limit, kMemoryWithWrap - start);
    std::size_t length = 0;
    while (length < most && text[length] != terminator) ++length;
    return std::string(reinterpret_cast<const char*>(text), length);
}

std::string PcMemory::read_bytes(FarPtr from, std::size_t count) const {
    const std::uint32_t start = linear(from);
    const std::size_t length = std::min<std::size_t>(count, kMemoryWithWrap - start);
    return std::string(reinterpret_cast<const char*>(bytes_.get() + start), length);
}

FarPtr PcMemory::far_address(const void* object) const {
    const auto* p = static_cast<const std::uint8_t*>(object);
    // The bound is 1 MiB, not the whole block: from 100000h on, the segment computed below would
    // need 17 bits.
    if (p < bytes_.get() || p >= bytes_.get() + kMemorySize) {
        std::fprintf(stderr, "zum: internal error: an object outside the PC's memory was handed to DOS\n");
        std::abort();
    }
    const auto address = static_cast<std::uint32_t>(p - bytes_.get());
    // The offset stays within 0 to 15: 12345h becomes 1234:0005.
    return FarPtr{static_cast<std::uint16_t>(address >> 4), static_cast<std::uint16_t>(address & 0xF)};
}

}  // namespace zum::hostpc
