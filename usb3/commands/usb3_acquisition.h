// What the USB 3 acquisition commands (supfifo, supflow, supblock) share beyond the link: the
// acquisition set-up registers with their start code, and the wait for the device's FIFO level.
// Header-only, so each command stays one source compiled with the link.
#pragma once

#include <cstdint>

#include "usb3_link.h"

namespace usb3_acquisition {

constexpr uint16_t kRegisterStatus = 0;          // its read answer carries level and FIFO checksum
constexpr uint16_t kRegisterSetupLow = 617;      // bits 0-15 of the set-up value
constexpr uint16_t kRegisterSetupHigh = 618;     // bits 16-31 of the set-up value
constexpr uint16_t kRegisterEntryCount = 619;    // low 16 bits of the entry count
constexpr uint16_t kRegisterStart = 616;         // the start code arms the acquisition
constexpr uint16_t kStartCode = 0x997D;

// The level word is 16 bits wide, so no wait can ever see more entries than this.
constexpr uint32_t kMaxLevelEntries = 65535;

constexpr uint32_t kEntryBytes = 8;
constexpr uint32_t kWordsPerEntry = 4;

// Reads register 0 with the settling form of ReadUSB until the level reaches entryCount, a read
// fails or maxReads reads have been made. Returns the failed read's status, or 0; *levelWord is
// the last level seen (0 after a failed read) and *fifoChecksumWord the device's FIFO checksum of
// the last good read. The caller tells a reached level from an exhausted wait by *levelWord.
inline uint32_t WaitForFifoLevel(FT_HANDLE handle, uint32_t entryCount, uint32_t maxReads,
                                 uint32_t *levelWord, uint16_t *fifoChecksumWord)
{
    uint32_t dataWord = 0;
    *levelWord = 0;
    for (uint32_t reads = 0; reads < maxReads; ++reads) {
        uint32_t ftStatus = ReadUSB(handle, kRegisterStatus, &dataWord, levelWord,
                                    fifoChecksumWord, kReadSettling);
        if (ftStatus != 0 || *levelWord >= entryCount) {
            return ftStatus;
        }
    }
    return 0;
}

// Spreads entries (four little-endian words each) over the four host rows, one row per word.
inline void SpreadEntries(const uint16_t *entryWords, uint32_t entryCount, double *rows[4])
{
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint16_t *entry = entryWords + static_cast<uint64_t>(i) * kWordsPerEntry;
        rows[0][i] = entry[0];
        rows[1][i] = entry[1];
        rows[2][i] = entry[2];
        rows[3][i] = entry[3];
    }
}

}  // namespace usb3_acquisition
