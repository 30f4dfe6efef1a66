// The host-side rules that the FIFO acquisitions of both families share: which entry counts a
// command serves, the order of the set-up register writes (kept here as data, one table per
// order), and how FIFO entries become the four host rows. Nothing here touches a driver: the
// set-up writes go through the register write of the caller's link.
#pragma once

#include <cstdint>

// True for a count of 0 to maxEntries, judged on the full 64-bit value so that a count beyond 32
// bits cannot wrap into a smaller one.
bool EntryCountInRange(int64_t count, uint32_t maxEntries);

// EntryCountInRange, with the USB 3 family's console line for a count turned away:
// "   ---- <command>: the entry count <count> is negative! ----" or
// "   ---- <command>: <count> entries requested, <limitText> <maxEntries>! ----".
bool EntryCountAccepted(const char *command, int64_t count, uint32_t maxEntries,
                        const char *limitText);

// Spreads entries (four words each) over the four host rows, one row per word.
void SpreadEntries(const uint16_t *entryWords, uint32_t entryCount, double *rows[4]);

// The orders in which the acquisitions write the set-up registers. The start code always goes
// last: it arms the acquisition.
//   kSetupFull:  617 (set-up bits 0-15), 618 (bits 16-31), 619 (entry count), 616 (start code)
//   kSetupShort: 618, 617, 616; register 619 keeps whatever it held.
enum SetupOrder { kSetupFull, kSetupShort };

// One register write of a link: the same shape in both families (the handle is the driver's
// opaque FT_HANDLE).
typedef uint32_t (*RegisterWrite)(void *handle, uint16_t address, uint16_t data);

// Writes the set-up registers in the given order through writeRegister. The first failed write
// ends the set-up, so the start code is never sent after an incomplete one; returns its status,
// or 0.
uint32_t WriteSetupRegisters(void *handle, RegisterWrite writeRegister, SetupOrder order,
                             uint32_t setupValue, uint16_t entryCount);
