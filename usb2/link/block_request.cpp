// The USB 2 block request's line sequence; see block_request.h.
#include "block_request.h"

#include "ascii_line.h"
#include "os_wait.h"

namespace {

constexpr uint32_t kLineSleepMilliseconds = 2;

uint32_t WriteBlockLine(FT_HANDLE ftHandle, uint32_t parameterNumber, int32_t value)
{
    uint8_t line[kAsciiLineLength];
    BuildBlockLine(parameterNumber, value, line);
    return WriteAsciiLine(ftHandle, line);
}

}  // namespace

uint32_t SendBlockRequest(FT_HANDLE ftHandle, const int32_t parameters[4])
{
    OsSleepMilliseconds(kLineSleepMilliseconds);
    // With parameters {7, 100, 199, 1} this loop sends 7, 7, 100, 100, 199, 199 and leaves the 1
    // for the final line.
    for (uint32_t parameterNumber = 0; parameterNumber < 3; ++parameterNumber) {
        for (int copy = 0; copy < 2; ++copy) {
            uint32_t ftStatus =
                WriteBlockLine(ftHandle, parameterNumber, parameters[parameterNumber]);
            if (ftStatus == kStatusShortWrite) {
                return ftStatus;
            }
            // A refused line skips the pause, so the next follows at once; with all six accepted,
            // the requested sleeps total 14 ms, the opening one included.
            if (ftStatus == FT2_OK) {
                OsSleepMilliseconds(kLineSleepMilliseconds);
            }
        }
    }
    // No pause follows this line, and a short write here is returned like any other status.
    return WriteBlockLine(ftHandle, 3, parameters[3]);
}
