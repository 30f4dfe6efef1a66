// A D2XX driver made of fuzzer input: statuses, queue counts, delivered bytes and the counts it
// reports (true or not), device-list records and handles all come from the input. Like a real
// driver it never writes more than the caller's buffer holds; what it reports may be anything.
#include "d2xx_api.h"
#include "fuzz_input.h"

extern "C" {

uint32_t FT_CreateDeviceInfoList(uint32_t *count) { return fuzz::DeviceCount(count); }

uint32_t FT_GetDeviceInfoList(D2xxDeviceRecord *list, uint32_t *count)
{
    return fuzz::DeviceList(list, count);
}

uint32_t FT_Open(int32_t, FT_HANDLE *handle)
{
    uint32_t status = fuzz::Status();
    *handle =
        reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(fuzz::Byte() < 32 ? 0 : fuzz::Word32()));
    return status;
}

uint32_t FT_GetDriverVersion(FT_HANDLE, uint32_t *version)
{
    uint32_t status = fuzz::Status();
    *version = fuzz::Word32();
    return status;
}

uint32_t FT_SetLatencyTimer(FT_HANDLE, uint8_t) { return fuzz::Status(); }
uint32_t FT_GetLatencyTimer(FT_HANDLE, uint8_t *latency)
{
    *latency = fuzz::Byte();
    return fuzz::Status();
}
uint32_t FT_ResetDevice(FT_HANDLE) { return fuzz::Status(); }
uint32_t FT_CyclePort(FT_HANDLE) { return fuzz::Status(); }
uint32_t FT_ResetPort(FT_HANDLE) { return fuzz::Status(); }
uint32_t FT_Close(FT_HANDLE) { return fuzz::Status(); }
uint32_t FT_SetBaudRate(FT_HANDLE, uint32_t) { return fuzz::Status(); }
uint32_t FT_SetDataCharacteristics(FT_HANDLE, uint8_t, uint8_t, uint8_t) { return fuzz::Status(); }
uint32_t FT_SetBitMode(FT_HANDLE, uint8_t, uint8_t) { return fuzz::Status(); }

uint32_t FT_GetQueueStatus(FT_HANDLE, uint32_t *count)
{
    uint32_t status = fuzz::Status();
    uint8_t b = fuzz::Byte();
    *count = b < 200 ? b : (b < 240 ? fuzz::Word16() : fuzz::Word32());
    return status;
}

uint32_t FT_Read(FT_HANDLE, void *buffer, uint32_t length, uint32_t *delivered)
{
    uint32_t status = fuzz::Status();
    uint32_t wanted = fuzz::Byte() < 128 ? length : fuzz::Word16() % (length + 1);
    uint32_t taken = static_cast<uint32_t>(fuzz::Take(static_cast<uint8_t *>(buffer), wanted));
    *delivered = fuzz::ReportedCount(taken);
    return status;
}

uint32_t FT_Write(FT_HANDLE, void *, uint32_t length, uint32_t *written)
{
    uint32_t status = fuzz::Status();
    *written = fuzz::ReportedCount(length);
    return status;
}

}  // extern "C"
