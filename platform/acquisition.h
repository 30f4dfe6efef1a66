// The host-side rules that the FIFO acquisitions of both families share: which entry counts a
// command serves, with the console line for a count turned away, and how FIFO entries become the
// four host rows. The device's side of an acquisition (its set-up registers and their order) is
// in device/acquisition_setup.h.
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

// Spreads entryCount FIFO entries (four 16-bit words, 8 bytes each) over the four rows, one row per
// word, when the entries lie in the memory of the last row, whose 8-byte elements match them one
// to one: entry i is read before element i over it is written, and later entries are untouched
// until their turn.
void SpreadEntriesFromLastRow(double *rows[4], uint32_t entryCount);
