// The device's registers and entry layout, the same behind both bridge families: the acquisition
// set-up block, armed by the start code (always written last), and register 0, the USB 3 status
// register whose read answer carries the FIFO level and the device's FIFO checksum.
#pragma once

#include <cstdint>

constexpr uint16_t kRegisterStatus = 0;
constexpr uint16_t kRegisterSetupLow = 617;    // 0x269: bits 0-15 of the set-up value
constexpr uint16_t kRegisterSetupHigh = 618;   // 0x26A: bits 16-31 of the set-up value
constexpr uint16_t kRegisterEntryCount = 619;  // 0x26B: low 16 bits of the entry count
constexpr uint16_t kRegisterStart = 616;       // 0x268: the start code arms the acquisition
constexpr uint16_t kStartCode = 0x997D;

// A FIFO entry: four 16-bit little-endian words, 8 bytes.
constexpr uint32_t kEntryBytes = 8;
constexpr uint32_t kWordsPerEntry = 4;
