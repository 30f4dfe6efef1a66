// The USB 2 link's register transactions over 9-byte ASCII lines: a read answered by a 5-byte
// reply (with queue draining, polling and retries) and an unanswered write. It keeps no state;
// a read that gets no valid reply in all its attempts reports 18.
#pragma once

#include <cstdint>

#include "ascii_line.h"
#include "d2xx_api.h"
#include "receive_queue.h"

constexpr uint32_t kStatusNoValidReply = 18;

// 0 with *value set when a valid reply came back; 18 with *value = 0 after 10 failed attempts;
// kStatusShortWrite with *value = 0, at once, when the driver took the read line only in part.
uint32_t ReadRegAscii(FT_HANDLE ftHandle, int32_t address, uint32_t *value);

// The status of the single line write; kStatusShortWrite when the driver took it only in part.
uint32_t WriteRegAscii(FT_HANDLE ftHandle, uint16_t address, uint16_t data);
