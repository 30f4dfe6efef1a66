// A do-nothing D2XX library for the benchmarks: every call answers at once. The device's side is
// reduced to what keeps the commands going: a register read line is answered "0000" and a
// carriage return, a start code brings the count of register 0x26B in zero entries, and a block
// request (Y003) the window's zero samples, all there at once. Never linked by the deliverables.
#include <cstring>

#include "d2xx_api.h"

namespace {

constexpr uintptr_t kHandle = 0x2000;
constexpr char kReply[] = "0000\r";

// The receive queue: a reply first (its bytes counted down from 5), then zero bytes.
struct Queue {
    uint32_t replyBytes = 0;
    uint64_t zeroBytes = 0;
    uint16_t entryCount = 0;
    uint16_t first = 0, last = 0;
};
Queue queue;  // one device, one caller at a time: the benchmarks' own state

unsigned Hex(const uint8_t *text, int digits)
{
    unsigned value = 0;
    for (int i = 0; i < digits; ++i) {
        uint8_t c = text[i];
        value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return value;
}

void Line(const uint8_t *line)
{
    if (line[0] == 'R') {
        queue.replyBytes = 5;
    } else if (line[0] == 'W') {
        unsigned address = Hex(line + 1, 3), value = Hex(line + 4, 4);
        if (address == 0x26B)
            queue.entryCount = static_cast<uint16_t>(value);
        if (address == 0x268 && value == 0x997D)
            queue.zeroBytes += 8ull * queue.entryCount;
    } else if (line[0] == 'Y') {
        unsigned value = Hex(line + 4, 4);
        if (line[3] == '1')
            queue.first = static_cast<uint16_t>(value);
        if (line[3] == '2')
            queue.last = static_cast<uint16_t>(value);
        if (line[3] == '3' && queue.last >= queue.first)
            queue.zeroBytes += 2ull * (queue.last - queue.first + 1u);
    }
}

}  // namespace

extern "C" {

uint32_t FT2_CALL FT_CreateDeviceInfoList(uint32_t *count)
{
    *count = 1;
    return FT2_OK;
}

uint32_t FT2_CALL FT_GetDeviceInfoList(D2xxDeviceRecord *list, uint32_t *count)
{
    if (*count >= 1) {
        std::memset(list, 0, sizeof *list);
        std::memcpy(list->Description, "Single RS232-HS", 15);
        *count = 1;
    }
    return FT2_OK;
}

uint32_t FT2_CALL FT_Open(int32_t, FT_HANDLE *handle)
{
    *handle = reinterpret_cast<FT_HANDLE>(kHandle);
    return FT2_OK;
}

uint32_t FT2_CALL FT_GetDriverVersion(FT_HANDLE, uint32_t *version)
{
    *version = 0x00021228;
    return FT2_OK;
}

uint32_t FT2_CALL FT_SetLatencyTimer(FT_HANDLE, uint8_t) { return FT2_OK; }

uint32_t FT2_CALL FT_GetLatencyTimer(FT_HANDLE, uint8_t *latency)
{
    *latency = 2;
    return FT2_OK;
}

uint32_t FT2_CALL FT_ResetDevice(FT_HANDLE)
{
    queue = Queue();
    return FT2_OK;
}

uint32_t FT2_CALL FT_CyclePort(FT_HANDLE) { return FT2_OK; }

uint32_t FT2_CALL FT_ResetPort(FT_HANDLE) { return FT2_OK; }

uint32_t FT2_CALL FT_Close(FT_HANDLE) { return FT2_OK; }

uint32_t FT2_CALL FT_SetBaudRate(FT_HANDLE, uint32_t) { return FT2_OK; }

uint32_t FT2_CALL FT_SetDataCharacteristics(FT_HANDLE, uint8_t, uint8_t, uint8_t) { return FT2_OK; }

uint32_t FT2_CALL FT_SetBitMode(FT_HANDLE, uint8_t, uint8_t) { return FT2_OK; }

uint32_t FT2_CALL FT_GetQueueStatus(FT_HANDLE, uint32_t *count)
{
    uint64_t total = queue.replyBytes + queue.zeroBytes;
    *count = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
    return FT2_OK;
}

uint32_t FT2_CALL FT_Read(FT_HANDLE, void *buffer, uint32_t length, uint32_t *delivered)
{
    uint8_t *out = static_cast<uint8_t *>(buffer);
    uint32_t n = 0;
    while (n < length && queue.replyBytes > 0)
        out[n++] = kReply[5 - queue.replyBytes--];
    uint64_t zeros = length - n < queue.zeroBytes ? length - n : queue.zeroBytes;
    std::memset(out + n, 0, static_cast<size_t>(zeros));
    queue.zeroBytes -= zeros;
    *delivered = n + static_cast<uint32_t>(zeros);
    return FT2_OK;
}

uint32_t FT2_CALL FT_Write(FT_HANDLE, void *buffer, uint32_t length, uint32_t *written)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
    for (uint32_t at = 0; at + 9 <= length; at += 9)
        Line(bytes + at);
    *written = length;
    return FT2_OK;
}

}  // extern "C"
