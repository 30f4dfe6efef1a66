// The D3XX tap: exports the D3XX calls the sup* plug-ins make, with the vendor's names and
// conventions, forwards each one unchanged to the library named by FTBRIDGE_TAP_D3XX_LIBRARY and
// appends one record per call to the recording (tap_session.h). When the tap cannot work, the
// calls that find or open a device answer "device not found" and all others "other error".
#include <algorithm>
#include <cstring>

#include "d3xx_api.h"
#include "driver_calls.h"
#include "tap_session.h"

namespace {

// The calls, in the order of the one list of them (driver_calls.h), which the tests check against
// our declarations, the export lists and the recording format.
using CallIndex = driver::D3xxCall;

#define TAP_CALL_NAME(name, args, results) #name,
const char *const kCalls[] = {DRIVER_D3XX_CALLS(TAP_CALL_NAME)};
#undef TAP_CALL_NAME
constexpr size_t kCallCount = sizeof kCalls / sizeof kCalls[0];

const tap::TapNames kNames = {"ftd3xx_tap",
                              "usb3",
                              "FTBRIDGE_TAP_D3XX_LIBRARY",
                              "FTBRIDGE_TAP_D3XX_FILE",
                              "FTBRIDGE_TAP_D3XX_BUDGET",
                              kCalls,
                              kCallCount};

tap::Front<CallIndex> &Tap()
{
    static tap::Front<CallIndex> *front =
        new tap::Front<CallIndex>(kNames, FT3_OTHER_ERROR, FT3_DEVICE_NOT_FOUND);
    return *front;
}

// The bytes a read delivered into `buffer`, never more than it asked for.
void Delivered(tap::TapCall *call, const uint8_t *buffer, uint32_t length,
               const uint32_t *transferred)
{
    uint32_t count = transferred ? std::min(*transferred, length) : 0;
    call->record.hasIn = true;
    call->record.inLength = count;
    call->record.in = tap::Bytes(buffer, count);
}

}  // namespace

extern "C" {

uint32_t FT3_CALL FT_CreateDeviceInfoList(uint32_t *count)
{
    return Tap().CountDevices<decltype(&FT_CreateDeviceInfoList)>(count);
}

uint32_t FT3_CALL FT_GetDeviceInfoList(D3xxDeviceRecord *list, uint32_t *count)
{
    return Tap().ListDevices<decltype(&FT_GetDeviceInfoList)>(list, count);
}

uint32_t FT3_CALL FT_Create(void *arg, uint32_t flags, FT_HANDLE *handle)
{
    if (!Tap().Working())
        return FT3_DEVICE_NOT_FOUND;
    tap::TapCall call = Tap().Begin(CallIndex::FT_Create, nullptr);
    call.record.args = tap::Args<CallIndex::FT_Create>(reinterpret_cast<uintptr_t>(arg), flags);
    uint32_t status = Tap().Target<decltype(&FT_Create)>(CallIndex::FT_Create)(arg, flags, handle);
    if (handle)
        call.record.results =
            tap::Result<CallIndex::FT_Create>(reinterpret_cast<uintptr_t>(*handle));
    return Tap().Finish(&call, status, FT3_DEVICE_NOT_FOUND);
}

uint32_t FT3_CALL FT_GetDriverVersion(FT_HANDLE handle, uint32_t *version)
{
    if (!Tap().Working())
        return FT3_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(CallIndex::FT_GetDriverVersion, handle);
    uint32_t status = Tap().Target<decltype(&FT_GetDriverVersion)>(CallIndex::FT_GetDriverVersion)(
        handle, version);
    if (version)
        call.record.results = tap::Result<CallIndex::FT_GetDriverVersion>(*version);
    return Tap().Finish(&call, status);
}

uint32_t FT3_CALL FT_Close(FT_HANDLE handle)
{
    if (!Tap().Working())
        return FT3_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(CallIndex::FT_Close, handle);
    return Tap().Finish(&call, Tap().Target<decltype(&FT_Close)>(CallIndex::FT_Close)(handle));
}

uint32_t FT3_CALL FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                               uint32_t *transferred, OVERLAPPED *overlapped)
{
    if (!Tap().Working())
        return FT3_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(CallIndex::FT_WritePipe, handle);
    call.record.args = tap::Args<CallIndex::FT_WritePipe>(
        pipe, length, tap::OverlappedId(Tap().session, overlapped));
    call.record.hasOut = true;
    call.record.outLength = length;
    call.record.out = tap::Bytes(buffer, length);
    uint32_t status = Tap().Target<decltype(&FT_WritePipe)>(CallIndex::FT_WritePipe)(
        handle, pipe, buffer, length, transferred, overlapped);
    if (transferred)
        call.record.results = tap::Result<CallIndex::FT_WritePipe>(*transferred);
    return Tap().Finish(&call, status);
}

uint32_t FT3_CALL FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                              uint32_t *transferred, OVERLAPPED *overlapped)
{
    if (!Tap().Working())
        return FT3_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(CallIndex::FT_ReadPipe, handle);
    call.record.args = tap::Args<CallIndex::FT_ReadPipe>(
        pipe, length, tap::OverlappedId(Tap().session, overlapped));
    uint32_t status = Tap().Target<decltype(&FT_ReadPipe)>(CallIndex::FT_ReadPipe)(
        handle, pipe, buffer, length, transferred, overlapped);
    if (transferred)
        call.record.results = tap::Result<CallIndex::FT_ReadPipe>(*transferred);
    if (overlapped && status == FT3_IO_PENDING) {
        // The bytes arrive later, when FT_GetOverlappedResult completes the read.
        tap::QueueRead(Tap().session, overlapped, buffer);
        call.record.hasIn = true;
    } else {
        Delivered(&call, buffer, length, transferred);
    }
    return Tap().Finish(&call, status);
}

uint32_t FT3_CALL FT_GetOverlappedResult(FT_HANDLE handle, OVERLAPPED *overlapped,
                                         uint32_t *transferred, int32_t wait)
{
    if (!Tap().Working())
        return FT3_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(CallIndex::FT_GetOverlappedResult, handle);
    call.record.args = tap::Args<CallIndex::FT_GetOverlappedResult>(
        tap::OverlappedId(Tap().session, overlapped), wait);
    uint32_t status = Tap().Target<decltype(&FT_GetOverlappedResult)>(
        CallIndex::FT_GetOverlappedResult)(handle, overlapped, transferred, wait);
    if (transferred)
        call.record.results = tap::Result<CallIndex::FT_GetOverlappedResult>(*transferred);
    call.record.hasIn = true;
    if (status != FT3_IO_INCOMPLETE) {
        // The read is over: its bytes are in the buffer its FT_ReadPipe named.
        const uint8_t *buffer = tap::TakeQueuedRead(Tap().session, overlapped);
        uint32_t count = transferred && buffer ? *transferred : 0;
        call.record.inLength = count;
        call.record.in = tap::Bytes(buffer, count);
    }
    return Tap().Finish(&call, status);
}

uint32_t FT3_CALL FT_InitializeOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped)
{
    if (!Tap().Working())
        return FT3_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(CallIndex::FT_InitializeOverlapped, handle);
    call.record.args =
        tap::Args<CallIndex::FT_InitializeOverlapped>(tap::OverlappedId(Tap().session, overlapped));
    return Tap().Finish(&call, Tap().Target<decltype(&FT_InitializeOverlapped)>(
                                   CallIndex::FT_InitializeOverlapped)(handle, overlapped));
}

uint32_t FT3_CALL FT_ReleaseOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped)
{
    if (!Tap().Working())
        return FT3_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(CallIndex::FT_ReleaseOverlapped, handle);
    call.record.args =
        tap::Args<CallIndex::FT_ReleaseOverlapped>(tap::OverlappedId(Tap().session, overlapped));
    uint32_t status = Tap().Target<decltype(&FT_ReleaseOverlapped)>(
        CallIndex::FT_ReleaseOverlapped)(handle, overlapped);
    // A record released may come back at the same address: it is a new record then.
    tap::ForgetOverlapped(Tap().session, overlapped);
    return Tap().Finish(&call, status);
}

// Ends the reads queued on the pipe; each one's bytes come with the FT_GetOverlappedResult that
// reports it.
uint32_t FT3_CALL FT_AbortPipe(FT_HANDLE handle, uint8_t pipe)
{
    if (!Tap().Working())
        return FT3_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(CallIndex::FT_AbortPipe, handle);
    call.record.args = tap::Args<CallIndex::FT_AbortPipe>(pipe);
    return Tap().Finish(
        &call, Tap().Target<decltype(&FT_AbortPipe)>(CallIndex::FT_AbortPipe)(handle, pipe));
}

}  // extern "C"
