// The USB 2 link's register transactions over 9-byte ASCII lines: a read answered by a 5-byte
// reply (with queue draining, polling and retries) and an unanswered write. It keeps no state;
// a read that gets no valid reply in all its attempts reports 18.
#pragma once

#include <cstdint>

#include "ascii_line.h"
#include "d2xx_api.h"

constexpr uint32_t kStatusNoValidReply = 18;

// Empties the receive queue: asks its count and reads and discards that many bytes. Prints
// "\t Bytes in buffer : <n>" and "\t Clearing Buffer..." when bytes were waiting, and the two
// FT_GetQueueStatus error lines when the count cannot be had. Returns 0, or the status of the
// call that failed. Every register read starts its attempts so; the acquisitions start so too,
// so that bytes left over from an earlier exchange never come back as their data.
uint32_t ClearReceiveQueue(FT_HANDLE ftHandle);

// 0 with *value set when a valid reply came back; 18 with *value = 0 after 10 failed attempts.
uint32_t ReadRegAscii(FT_HANDLE ftHandle, int32_t address, uint32_t *value);

// The status of the single line write.
uint32_t WriteRegAscii(FT_HANDLE ftHandle, uint16_t address, uint16_t data);
