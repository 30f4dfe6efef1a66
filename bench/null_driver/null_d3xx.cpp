// A do-nothing D3XX library for the benchmarks: every call answers at once, as a driver and a
// device that cost nothing would. It keeps only what the next read needs to answer the request
// just written (a register answer with a valid check word, an acknowledge, or zero entries for a
// FIFO, stream or block read), so the commands succeed and the figures measure the plug-ins
// alone. Zero entries have the FIFO checksum 0xFFFF, which every status answer reports, with the
// level of the last block window, or after a start code one high enough for any count. Never
// linked by the deliverables.
#include <cstring>

#include "d3xx_api.h"

namespace {

constexpr uintptr_t kHandle = 0x3000;

// What the device would send next: one of these, set by the last transfer written.
enum class Next { Nothing, Answer, Acknowledge, Entries };

struct Pipe {
    Next next = Next::Nothing;
    uint16_t answer[4] = {0, 0, 0, 0};
    uint16_t level = 0xFFFF;
};
Pipe pipe;  // one device, one caller at a time: the benchmarks' own state

uint16_t Rotl16(uint16_t value) { return static_cast<uint16_t>((value << 1) | (value >> 15)); }

uint16_t WordAt(const uint8_t *bytes, size_t index)
{
    return static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

}  // namespace

extern "C" {

uint32_t FT3_CALL FT_CreateDeviceInfoList(uint32_t *count)
{
    *count = 1;
    return FT3_OK;
}

uint32_t FT3_CALL FT_GetDeviceInfoList(D3xxDeviceRecord *list, uint32_t *count)
{
    if (*count >= 1) {
        std::memset(list, 0, sizeof *list);
        list->Flags = FT3_FLAGS_SUPERSPEED;
        std::memcpy(list->Description, "FTDI SuperSpeed-FIFO Bridge", 27);
    }
    *count = 1;
    return FT3_OK;
}

uint32_t FT3_CALL FT_Create(void *, uint32_t, FT_HANDLE *handle)
{
    *handle = reinterpret_cast<FT_HANDLE>(kHandle);
    return FT3_OK;
}

uint32_t FT3_CALL FT_GetDriverVersion(FT_HANDLE, uint32_t *version)
{
    *version = 0x01030004;
    return FT3_OK;
}

uint32_t FT3_CALL FT_Close(FT_HANDLE) { return FT3_OK; }

}  // extern "C"

namespace {

uint32_t Write(uint8_t *buffer, uint32_t length, uint32_t *transferred)
{
    *transferred = length;
    pipe.next = Next::Nothing;
    if (length < 8)
        return FT3_OK;
    uint16_t command = WordAt(buffer, 0);
    if (command == 0x5959 && length >= 12) {
        uint16_t first = WordAt(buffer, 2), last = WordAt(buffer, 3);
        pipe.level = static_cast<uint16_t>(last >= first ? (last - first + 1u) / 4 : 0);
        pipe.next = Next::Acknowledge;
    } else if (command == 0x0052) {
        // Level 65535, the check word continued over data 0, the checksum of zero entries.
        pipe.answer[0] = pipe.level;
        pipe.answer[1] = Rotl16(WordAt(buffer, 3));
        pipe.answer[2] = 0;
        pipe.answer[3] = 0xFFFF;
        pipe.next = Next::Answer;
    } else if (command == 0x0057) {
        if (WordAt(buffer, 1) == 0x268 && WordAt(buffer, 2) == 0x997D)
            pipe.level = 0xFFFF;
        pipe.answer[0] = 0xCCCC;
        pipe.answer[1] = 0x0057;
        pipe.answer[2] = WordAt(buffer, 1);
        pipe.answer[3] = WordAt(buffer, 2);
        pipe.next = Next::Answer;
    } else if (command == 0x0046 || command == 0x0053) {
        pipe.next = Next::Entries;
    }
    return FT3_OK;
}

uint32_t Read(uint8_t *buffer, uint32_t length, uint32_t *transferred)
{
    uint32_t n = 0;
    switch (pipe.next) {
    case Next::Answer:
        n = length < 8 ? length : 8;
        std::memcpy(buffer, pipe.answer, n);
        break;
    case Next::Acknowledge:
        n = length < 2 ? length : 2;
        std::memset(buffer, 0xCC, n);
        break;
    case Next::Entries:
        // The transfer itself: the bytes land in the caller's buffer, as a DMA would put them.
        std::memset(buffer, 0, length);
        n = length;
        break;
    case Next::Nothing:
        break;
    }
    if (transferred)
        *transferred = n;
    return n == length ? FT3_OK : FT3_TIMEOUT;
}

}  // namespace

extern "C" {

// The pipe calls in the form of the system (d3xx_api.h); a queued read completes at once.
#if FT3_WINDOWS_FORM

uint32_t FT3_CALL FT_WritePipe(FT_HANDLE, uint8_t, uint8_t *buffer, uint32_t length,
                               uint32_t *transferred, OVERLAPPED *)
{
    return Write(buffer, length, transferred);
}

uint32_t FT3_CALL FT_ReadPipe(FT_HANDLE, uint8_t, uint8_t *buffer, uint32_t length,
                              uint32_t *transferred, OVERLAPPED *)
{
    return Read(buffer, length, transferred);
}

#else

uint32_t FT3_CALL FT_WritePipe(FT_HANDLE, uint8_t, uint8_t *buffer, uint32_t length,
                               uint32_t *transferred, uint32_t)
{
    return Write(buffer, length, transferred);
}

uint32_t FT3_CALL FT_ReadPipe(FT_HANDLE, uint8_t, uint8_t *buffer, uint32_t length,
                              uint32_t *transferred, uint32_t)
{
    return Read(buffer, length, transferred);
}

uint32_t FT3_CALL FT_WritePipeEx(FT_HANDLE, uint8_t, uint8_t *buffer, uint32_t length,
                                 uint32_t *transferred, uint32_t)
{
    return Write(buffer, length, transferred);
}

uint32_t FT3_CALL FT_ReadPipeEx(FT_HANDLE, uint8_t, uint8_t *buffer, uint32_t length,
                                uint32_t *transferred, uint32_t)
{
    return Read(buffer, length, transferred);
}

uint32_t FT3_CALL FT_WritePipeAsync(FT_HANDLE, uint8_t, uint8_t *buffer, uint32_t length,
                                    uint32_t *transferred, OVERLAPPED *)
{
    return Write(buffer, length, transferred);
}

uint32_t FT3_CALL FT_ReadPipeAsync(FT_HANDLE, uint8_t, uint8_t *buffer, uint32_t length,
                                   uint32_t *transferred, OVERLAPPED *)
{
    return Read(buffer, length, transferred);
}

#endif

uint32_t FT3_CALL FT_GetOverlappedResult(FT_HANDLE, OVERLAPPED *, uint32_t *, int32_t)
{
    return FT3_OK;
}

uint32_t FT3_CALL FT_InitializeOverlapped(FT_HANDLE, OVERLAPPED *) { return FT3_OK; }

uint32_t FT3_CALL FT_ReleaseOverlapped(FT_HANDLE, OVERLAPPED *) { return FT3_OK; }

uint32_t FT3_CALL FT_AbortPipe(FT_HANDLE, uint8_t) { return FT3_OK; }

}  // extern "C"
