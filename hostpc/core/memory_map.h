// Where things lie in the emulated PC's 1 MiB.
#pragma once

#include <cstdint>

namespace zum::hostpc {

inline constexpr std::uint32_t kMemorySize = 0x100000;
// Memory is addressable to the end of a segment that starts just below 1 MiB.
inline constexpr std::uint32_t kMemoryWithWrap = kMemorySize + 0x10000;

inline constexpr std::uint16_t kBiosDataSeg = 0x0040;
inline constexpr std::uint16_t kEnvironmentSeg = 0x0101;           // its memory block header at 0100h
inline constexpr std::uint16_t kEnvironmentMaxParagraphs = 0x800;  // 32 KiB
inline constexpr std::uint16_t kPspParagraphs = 0x10;
inline constexpr std::uint16_t kColourTextSeg = 0xB800;
inline constexpr std::uint16_t kMonoTextSeg = 0xB000;
inline constexpr std::uint16_t kRomSeg = 0xF000;
// The BIOS's own interrupt handlers: vector v points at F000:E000h + v.
inline constexpr std::uint16_t kBiosHandlerOff = 0xE000;
// The run time's handlers: the n-th registered lies at F000:F000h + 4n.
inline constexpr std::uint16_t kCallbackOff = 0xF000;
inline constexpr std::uint16_t kCallbackLimit = 0xFE00;

// BIOS data area fields.
inline constexpr std::uint16_t kBdaEquipment = 0x10;
inline constexpr std::uint16_t kBdaVideoMode = 0x49;
inline constexpr std::uint16_t kBdaColumns = 0x4A;
inline constexpr std::uint16_t kBdaPageSize = 0x4C;
inline constexpr std::uint16_t kBdaPageStart = 0x4E;
inline constexpr std::uint16_t kBdaCursorPos = 0x50;  // eight words, one per page
inline constexpr std::uint16_t kBdaCursorShape = 0x60;
inline constexpr std::uint16_t kBdaActivePage = 0x62;
inline constexpr std::uint16_t kBdaCrtcPort = 0x63;
inline constexpr std::uint16_t kBdaModeRegister = 0x65;
inline constexpr std::uint16_t kBdaPalette = 0x66;
inline constexpr std::uint16_t kBdaTicks = 0x6C;

}  // namespace zum::hostpc
