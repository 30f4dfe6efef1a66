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

// A pipe call's last argument as the recording gives it: a time-out as it is, an overlapped
// record by its name in the session.
int64_t LastArgument(OVERLAPPED *overlapped)
{
    return tap::OverlappedId(Tap().session, overlapped);
}
const void *RecordOf(OVERLAPPED *overlapped) { return overlapped; }
#if !FT3_WINDOWS_FORM
int64_t LastArgument(uint32_t timeoutMs) { return timeoutMs; }
const void *RecordOf(uint32_t) { return nullptr; }
#endif

// Every pipe write, by pipe number or FIFO index, with a time-out or a record.
template <CallIndex index, typename Fn, typename Last>
uint32_t TapWrite(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                  uint32_t *transferred, Last last)
{
    if (!Tap().Working())
        return FT3_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(index, handle);
    call.record.args = tap::Args<index>(pipe, length, LastArgument(last));
    call.record.hasOut = true;
    call.record.outLength = length;
    call.record.out = tap::Bytes(buffer, length);
    uint32_t status = Tap().Target<Fn>(index)(handle, pipe, buffer, length, transferred, last);
    if (transferred)
        call.record.results = tap::Result<index>(*transferred);
    return Tap().Finish(&call, status);
}

// Every pipe read; a queued one's bytes come with the FT_GetOverlappedResult that completes it.
template <CallIndex index, typename Fn, typename Last>
uint32_t TapRead(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                 uint32_t *transferred, Last last)
{
    if (!Tap().Working())
        return FT3_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(index, handle);
    call.record.args = tap::Args<index>(pipe, length, LastArgument(last));
    uint32_t status = Tap().Target<Fn>(index)(handle, pipe, buffer, length, transferred, last);
    if (transferred)
        call.record.results = tap::Result<index>(*transferred);
    if (RecordOf(last) && status == FT3_IO_PENDING) {
        tap::QueueRead(Tap().session, RecordOf(last), buffer);
        call.record.hasIn = true;
    } else {
        Delivered(&call, buffer, length, transferred);
    }
    return Tap().Finish(&call, status);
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

#if FT3_WINDOWS_FORM

uint32_t FT3_CALL FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                               uint32_t *transferred, OVERLAPPED *overlapped)
{
    return TapWrite<CallIndex::FT_WritePipe, decltype(&FT_WritePipe)>(handle, pipe, buffer, length,
                                                                      transferred, overlapped);
}

uint32_t FT3_CALL FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                              uint32_t *transferred, OVERLAPPED *overlapped)
{
    return TapRead<CallIndex::FT_ReadPipe, decltype(&FT_ReadPipe)>(handle, pipe, buffer, length,
                                                                   transferred, overlapped);
}

#else

uint32_t FT3_CALL FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                               uint32_t *transferred, uint32_t timeoutMs)
{
    return TapWrite<CallIndex::FT_WritePipe, decltype(&FT_WritePipe)>(handle, pipe, buffer, length,
                                                                      transferred, timeoutMs);
}

uint32_t FT3_CALL FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                              uint32_t *transferred, uint32_t timeoutMs)
{
    return TapRead<CallIndex::FT_ReadPipe, decltype(&FT_ReadPipe)>(handle, pipe, buffer, length,
                                                                   transferred, timeoutMs);
}

uint32_t FT3_CALL FT_WritePipeEx(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                 uint32_t length, uint32_t *transferred, uint32_t timeoutMs)
{
    return TapWrite<CallIndex::FT_WritePipeEx, decltype(&FT_WritePipeEx)>(
        handle, fifoIndex, buffer, length, transferred, timeoutMs);
}

uint32_t FT3_CALL FT_ReadPipeEx(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                uint32_t length, uint32_t *transferred, uint32_t timeoutMs)
{
    return TapRead<CallIndex::FT_ReadPipeEx, decltype(&FT_ReadPipeEx)>(
        handle, fifoIndex, buffer, length, transferred, timeoutMs);
}

uint32_t FT3_CALL FT_WritePipeAsync(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                    uint32_t length, uint32_t *transferred, OVERLAPPED *overlapped)
{
    return TapWrite<CallIndex::FT_WritePipeAsync, decltype(&FT_WritePipeAsync)>(
        handle, fifoIndex, buffer, length, transferred, overlapped);
}

uint32_t FT3_CALL FT_ReadPipeAsync(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                   uint32_t length, uint32_t *transferred, OVERLAPPED *overlapped)
{
    return TapRead<CallIndex::FT_ReadPipeAsync, decltype(&FT_ReadPipeAsync)>(
        handle, fifoIndex, buffer, length, transferred, overlapped);
}

#endif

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
