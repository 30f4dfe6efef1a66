// The USB 2 link's receive-queue rules, shared by the register read and the acquisitions.
#pragma once

#include <cstdint>

#include "d2xx_api.h"

// Empties the receive queue: asks its count and reads and discards that many bytes. Prints
// "\t Bytes in buffer : <n>" and "\t Clearing Buffer..." when bytes were waiting, and the two
// FT_GetQueueStatus error lines when the count cannot be had. Returns 0, or the status of the
// call that failed. Every register read starts its attempts so; the acquisitions start so too,
// so that bytes left over from an earlier exchange never come back as their data.
uint32_t ClearReceiveQueue(FT_HANDLE ftHandle);

// A receive queue that kept filling for kSettleLimitMilliseconds while SettleReceiveQueue waited.
constexpr uint32_t kStatusQueueNotQuiet = 257;
constexpr uint32_t kSettleLimitMilliseconds = 5000;

// How long the receive queue must stay empty before an acquisition starts. A device still
// sending an earlier window is caught as long as its bytes reach the queue less than this apart:
// at the 230,400 baud hipopen sets the bridge moves a byte every 43 us, and its 2 ms latency
// timer hands on even a single byte within 2 ms, so any device that sends at least one byte
// every 18 ms (about 56 bytes a second) is caught. One sleep and one check per window.
constexpr uint32_t kQuietWindowMilliseconds = 20;

// Empties the receive queue before an acquisition and makes sure it stays empty: the drain of
// ClearReceiveQueue (with its lines), then a check after every kQuietWindowMilliseconds that
// discards, silently, whatever kept arriving, until a check finds the queue empty. An
// acquisition that timed out or was interrupted leaves its device still sending; without this
// its late entries would come back as the next acquisition's. Returns 0; the status of a failed
// call; kStatusInterrupted; or kStatusQueueNotQuiet after kSettleLimitMilliseconds of bytes
// (enough for a full 65,534-byte backlog at 230,400 baud). *lateBytes is the number of bytes
// discarded after the first drain.
uint32_t SettleReceiveQueue(FT_HANDLE ftHandle, uint32_t *lateBytes);

// What the acquisitions (hipfifo, hipblock) do before their first line: SettleReceiveQueue, with
// console lines naming the command for what it could not settle and for late bytes it
// discarded. True when the queue is empty and the acquisition may start.
bool ReceiveQueueEmptied(FT_HANDLE ftHandle, const char *command);

// A wait for queued bytes that used all its polls.
constexpr uint32_t kStatusQueueWaitExpired = 258;

// The acquisitions' wait for their data: a 1 ms sleep before each of at most maxPolls queue
// polls, until one reports at least bytesAwaited queued. Returns 0; the status of a failed poll;
// kStatusQueueWaitExpired after the last poll; or kStatusInterrupted (nothing printed) when the
// host has an interrupt pending after a sleep. *BytesAvailable keeps the latest count.
uint32_t WaitForQueuedBytes(FT_HANDLE ftHandle, uint32_t bytesAwaited, uint32_t maxPolls,
                            uint32_t *BytesAvailable);

// Takes wordCount raw words (two bytes each, least significant byte first, as the device sends
// FIFO entries and block samples) with one read into words, and turns them into host words in
// place. Returns the read's status; *bytesDelivered is what the read reported. Words the read
// did not reach keep what they held.
uint32_t ReadRawWords(FT_HANDLE ftHandle, uint16_t *words, uint32_t wordCount,
                      uint32_t *bytesDelivered);
