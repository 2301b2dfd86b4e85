// The emulated PC's 1 MiB (and the 64 KiB a segment just below its end reaches
// past it), with the reads and writes every part of the PC makes in it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "hostpc/core/memory_map.h"
#include "machine/machine.h"

namespace zum::hostpc {

class PcMemory {
public:
    // Zero at power-on. The bytes come from calloc: the host hands out zero pages as
    // they are first touched, so a run does not pay for the whole megabyte at start.
    PcMemory();

    std::uint8_t* at(std::uint32_t address) { return bytes_.get() + address; }
    const std::uint8_t* at(std::uint32_t address) const { return bytes_.get() + address; }
    std::uint8_t* at(FarPtr where) { return at(linear(where)); }
    std::uint8_t read8(std::uint32_t address) const { return bytes_[address]; }
    std::uint16_t read16(std::uint32_t address) const;
    void write16(std::uint32_t address, std::uint16_t value);
    // The bytes from `from` up to the terminator (left out): at most limit of them,
    // and none past the end of the memory, however far the program's string runs.
    std::string read_string(FarPtr from, std::size_t limit, std::uint8_t terminator) const;
    // count bytes from `from`, or those up to the end of the memory.
    std::string read_bytes(FarPtr from, std::size_t count) const;
    // Where an object inside the memory lies, as seg:off with the smallest offset;
    // an object outside it is a fault of the program (it ends zum).
    FarPtr far_address(const void* object) const;

private:
    struct FreeBytes {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t[], FreeBytes> bytes_;
};

}  // namespace zum::hostpc
