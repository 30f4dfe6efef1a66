// A D3XX driver made of fuzzer input: statuses, byte counts (true or not), answer and FIFO bytes,
// device-list records and handles all come from the input. Like a real driver it never writes
// more than the caller's buffer holds; what it reports may be anything.
#include "d3xx_api.h"
#include "fuzz_input.h"

namespace {

uint32_t Deliver(uint8_t *buffer, uint32_t length, uint32_t *transferred)
{
    uint32_t wanted = fuzz::Byte() < 128 ? length : fuzz::Word16() % (length + 1);
    uint32_t delivered = static_cast<uint32_t>(fuzz::Take(buffer, wanted));
    if (transferred != nullptr) {
        *transferred = fuzz::ReportedCount(delivered);
    }
    return delivered;
}

}  // namespace

extern "C" {

uint32_t FT_CreateDeviceInfoList(uint32_t *count) { return fuzz::DeviceCount(count); }

uint32_t FT_GetDeviceInfoList(D3xxDeviceRecord *list, uint32_t *count)
{
    return fuzz::DeviceList(list, count);
}

uint32_t FT_Create(void *, uint32_t, FT_HANDLE *handle)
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

uint32_t FT_Close(FT_HANDLE) { return fuzz::Status(); }

uint32_t FT_WritePipe(FT_HANDLE, uint8_t, uint8_t *, uint32_t length, uint32_t *transferred,
                      OVERLAPPED *)
{
    uint32_t status = fuzz::Status();
    *transferred = fuzz::ReportedCount(length);
    return status;
}

uint32_t FT_ReadPipe(FT_HANDLE, uint8_t, uint8_t *buffer, uint32_t length, uint32_t *transferred,
                     OVERLAPPED *overlapped)
{
    if (overlapped != nullptr) {
        // Mostly queued; completed later through the overlapped result.
        if (fuzz::Byte() < 200) {
            *transferred = 0;
            return FT3_IO_PENDING;
        }
    }
    uint32_t status = fuzz::Status();
    Deliver(buffer, length, transferred);
    return status;
}

// The overlapped read's buffer is kept from FT_ReadPipe by the caller's record; the fake fills
// nothing late, it only reports.
uint32_t FT_GetOverlappedResult(FT_HANDLE, OVERLAPPED *, uint32_t *transferred, int32_t)
{
    uint8_t b = fuzz::Byte();
    if (b < 128 && !fuzz::Exhausted()) {
        return FT3_IO_INCOMPLETE;
    }
    *transferred = fuzz::Word32();
    return b < 200 ? 0 : fuzz::Status();
}

uint32_t FT_InitializeOverlapped(FT_HANDLE, OVERLAPPED *) { return fuzz::Status(); }
uint32_t FT_ReleaseOverlapped(FT_HANDLE, OVERLAPPED *) { return fuzz::Status(); }
uint32_t FT_AbortPipe(FT_HANDLE, uint8_t) { return fuzz::Status(); }

}  // extern "C"
