// The USB 2 block request: four ASCII block lines (Y000 to Y003, see ascii_line.h) that ask the
// device for a window of raw sample words. The device acts on Y003; the samples then arrive as
// raw words (receive_queue.h).
#pragma once

#include <cstdint>

#include "d2xx_api.h"

// Y000 to Y002 go out twice each, then Y003, which starts the transfer, once, with a 2 ms pause
// before the first line and after each accepted one. A line refused by the driver among the
// first six is neither repeated nor fatal, so only the status of Y003 is returned; but a line the
// driver took only in part (kStatusShortWrite, ascii_line.h) ends the request at once, so the
// device is never started on a window whose parameters it may have misread. parameters[k] is the
// value of line Y00k.
uint32_t SendBlockRequest(FT_HANDLE ftHandle, const int32_t parameters[4]);
