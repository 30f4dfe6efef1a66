// The pipe calls of pipe_calls.h, one definition per form of the driver.
#include "pipe_calls.h"

uint32_t BlockReadTimeoutMs(uint32_t length) { return kFrameTimeoutMs + length / 1024; }

uint32_t AbortPipeAfterTimeout(FT_HANDLE handle, uint8_t pipe, uint32_t ftStatus)
{
    if (ftStatus == FT3_TIMEOUT) {
        // The abort's own status changes nothing: the caller reports the time-out.
        FT_AbortPipe(handle, pipe);
    }
    return ftStatus;
}

#if FT3_WINDOWS_FORM

uint32_t WritePipeBlocking(FT_HANDLE handle, uint8_t *buffer, uint32_t length,
                           uint32_t *transferred, uint32_t)
{
    return AbortPipeAfterTimeout(
        handle, kPipeOut, FT_WritePipe(handle, kPipeOut, buffer, length, transferred, nullptr));
}

uint32_t ReadPipeBlocking(FT_HANDLE handle, uint8_t *buffer, uint32_t length, uint32_t *transferred,
                          uint32_t)
{
    return AbortPipeAfterTimeout(
        handle, kPipeIn, FT_ReadPipe(handle, kPipeIn, buffer, length, transferred, nullptr));
}

uint32_t QueuePipeRead(FT_HANDLE handle, uint8_t *buffer, uint32_t length, uint32_t *transferred,
                       OVERLAPPED *overlapped)
{
    return FT_ReadPipe(handle, kPipeIn, buffer, length, transferred, overlapped);
}

#else

uint32_t WritePipeBlocking(FT_HANDLE handle, uint8_t *buffer, uint32_t length,
                           uint32_t *transferred, uint32_t timeoutMs)
{
    return AbortPipeAfterTimeout(
        handle, kPipeOut, FT_WritePipe(handle, kPipeOut, buffer, length, transferred, timeoutMs));
}

uint32_t ReadPipeBlocking(FT_HANDLE handle, uint8_t *buffer, uint32_t length, uint32_t *transferred,
                          uint32_t timeoutMs)
{
    return AbortPipeAfterTimeout(
        handle, kPipeIn, FT_ReadPipe(handle, kPipeIn, buffer, length, transferred, timeoutMs));
}

uint32_t QueuePipeRead(FT_HANDLE handle, uint8_t *buffer, uint32_t length, uint32_t *transferred,
                       OVERLAPPED *overlapped)
{
    return FT_ReadPipeAsync(handle, kFifoIndex, buffer, length, transferred, overlapped);
}

#endif
