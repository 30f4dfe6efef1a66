// The pipe calls as a test makes them directly, in the form of the system it is built for
// (d3xx_api.h): what a blocking call passes as its sixth argument, and how a read is queued
// (FT_ReadPipe with a record on Windows, FT_ReadPipeAsync on FIFO 0 on Linux and macOS). So the
// same test runs each system's form: the Linux form on Linux, the Windows form under wine.
#pragma once

#include <cstdint>

#include "d3xx_api.h"

namespace d3xx_form {

#if FT3_WINDOWS_FORM
constexpr OVERLAPPED *kBlocking = nullptr;
constexpr const char *kQueuedRead = "FT_ReadPipe";
constexpr uint8_t kQueuedReadPipe = kPipeIn;  // the pipe or FIFO index a queued read names
inline uint32_t QueueRead(FT_HANDLE handle, uint8_t *buffer, uint32_t length, uint32_t *transferred,
                          OVERLAPPED *overlapped)
{
    return FT_ReadPipe(handle, kPipeIn, buffer, length, transferred, overlapped);
}
#else
// A time-out longer than anything a test waits for: the bench's pipe time-out decides.
constexpr uint32_t kBlocking = 60000;
constexpr const char *kQueuedRead = "FT_ReadPipeAsync";
constexpr uint8_t kQueuedReadPipe = kFifoIndex;
inline uint32_t QueueRead(FT_HANDLE handle, uint8_t *buffer, uint32_t length, uint32_t *transferred,
                          OVERLAPPED *overlapped)
{
    return FT_ReadPipeAsync(handle, kFifoIndex, buffer, length, transferred, overlapped);
}
#endif

}  // namespace d3xx_form
