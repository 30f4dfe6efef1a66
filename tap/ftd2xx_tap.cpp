// The D2XX tap: exports the D2XX calls the hip* plug-ins make, with the vendor's names and
// conventions, forwards each one unchanged to the library named by FTBRIDGE_TAP_D2XX_LIBRARY and
// appends one record per call to the recording (tap_session.h). When the tap cannot work, the
// calls that find or open a device answer "device not found" and all others "other error".
#include <algorithm>
#include <cstring>

#include "d2xx_api.h"
#include "driver_calls.h"
#include "tap_session.h"

namespace {

// The calls, in the order of the one list of them (driver_calls.h), which the tests check against
// our declarations, the export lists and the recording format.
using CallIndex = driver::D2xxCall;

#define TAP_CALL_NAME(name, args, results) #name,
const char *const kCalls[] = {DRIVER_D2XX_CALLS(TAP_CALL_NAME)};
#undef TAP_CALL_NAME
constexpr size_t kCallCount = sizeof kCalls / sizeof kCalls[0];

const tap::TapNames kNames = {"ftd2xx_tap",
                              "usb2",
                              "FTBRIDGE_TAP_D2XX_LIBRARY",
                              "FTBRIDGE_TAP_D2XX_FILE",
                              "FTBRIDGE_TAP_D2XX_BUDGET",
                              kCalls,
                              kCallCount};

tap::Front<CallIndex> &Tap()
{
    static tap::Front<CallIndex> *front =
        new tap::Front<CallIndex>(kNames, FT2_OTHER_ERROR, FT2_DEVICE_NOT_FOUND);
    return *front;
}

// A call on a handle that takes only scalar arguments, recorded under the names of its row, and
// hands nothing back.
template <typename Fn, CallIndex index, typename... Args>
uint32_t Plain(FT_HANDLE handle, Args... values)
{
    if (!Tap().Working())
        return FT2_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(index, handle);
    call.record.args = tap::Args<index>(values...);
    return Tap().Finish(&call, Tap().Target<Fn>(index)(handle, values...));
}

// A call on a handle that hands one value back through `out`.
template <typename Fn, CallIndex index, typename T> uint32_t Query(FT_HANDLE handle, T *out)
{
    if (!Tap().Working())
        return FT2_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(index, handle);
    uint32_t status = Tap().Target<Fn>(index)(handle, out);
    if (out)
        call.record.results = tap::Result<index>(*out);
    return Tap().Finish(&call, status);
}

}  // namespace

extern "C" {

uint32_t FT2_CALL FT_CreateDeviceInfoList(uint32_t *count)
{
    return Tap().CountDevices<decltype(&FT_CreateDeviceInfoList)>(count);
}

uint32_t FT2_CALL FT_GetDeviceInfoList(D2xxDeviceRecord *list, uint32_t *count)
{
    return Tap().ListDevices<decltype(&FT_GetDeviceInfoList)>(list, count);
}

uint32_t FT2_CALL FT_Open(int32_t index, FT_HANDLE *handle)
{
    if (!Tap().Working())
        return FT2_DEVICE_NOT_FOUND;
    tap::TapCall call = Tap().Begin(CallIndex::FT_Open, nullptr);
    call.record.args = tap::Args<CallIndex::FT_Open>(index);
    uint32_t status = Tap().Target<decltype(&FT_Open)>(CallIndex::FT_Open)(index, handle);
    if (handle)
        call.record.results = tap::Result<CallIndex::FT_Open>(reinterpret_cast<uintptr_t>(*handle));
    return Tap().Finish(&call, status, FT2_DEVICE_NOT_FOUND);
}

uint32_t FT2_CALL FT_GetDriverVersion(FT_HANDLE handle, uint32_t *version)
{
    return Query<decltype(&FT_GetDriverVersion), CallIndex::FT_GetDriverVersion>(handle, version);
}

uint32_t FT2_CALL FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latency)
{
    return Plain<decltype(&FT_SetLatencyTimer), CallIndex::FT_SetLatencyTimer>(handle, latency);
}

uint32_t FT2_CALL FT_GetLatencyTimer(FT_HANDLE handle, uint8_t *latency)
{
    return Query<decltype(&FT_GetLatencyTimer), CallIndex::FT_GetLatencyTimer>(handle, latency);
}

uint32_t FT2_CALL FT_ResetDevice(FT_HANDLE handle)
{
    return Plain<decltype(&FT_ResetDevice), CallIndex::FT_ResetDevice>(handle);
}

uint32_t FT2_CALL FT_CyclePort(FT_HANDLE handle)
{
    return Plain<decltype(&FT_CyclePort), CallIndex::FT_CyclePort>(handle);
}

uint32_t FT2_CALL FT_ResetPort(FT_HANDLE handle)
{
    return Plain<decltype(&FT_ResetPort), CallIndex::FT_ResetPort>(handle);
}

uint32_t FT2_CALL FT_Close(FT_HANDLE handle)
{
    return Plain<decltype(&FT_Close), CallIndex::FT_Close>(handle);
}

uint32_t FT2_CALL FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate)
{
    return Plain<decltype(&FT_SetBaudRate), CallIndex::FT_SetBaudRate>(handle, baudRate);
}

uint32_t FT2_CALL FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t length, uint8_t stopBits,
                                            uint8_t parity)
{
    return Plain<decltype(&FT_SetDataCharacteristics), CallIndex::FT_SetDataCharacteristics>(
        handle, length, stopBits, parity);
}

uint32_t FT2_CALL FT_SetBitMode(FT_HANDLE handle, uint8_t mask, uint8_t mode)
{
    return Plain<decltype(&FT_SetBitMode), CallIndex::FT_SetBitMode>(handle, mask, mode);
}

uint32_t FT2_CALL FT_GetQueueStatus(FT_HANDLE handle, uint32_t *count)
{
    return Query<decltype(&FT_GetQueueStatus), CallIndex::FT_GetQueueStatus>(handle, count);
}

uint32_t FT2_CALL FT_Read(FT_HANDLE handle, void *buffer, uint32_t length, uint32_t *delivered)
{
    if (!Tap().Working())
        return FT2_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(CallIndex::FT_Read, handle);
    call.record.args = tap::Args<CallIndex::FT_Read>(length);
    uint32_t status =
        Tap().Target<decltype(&FT_Read)>(CallIndex::FT_Read)(handle, buffer, length, delivered);
    uint32_t count = delivered ? std::min(*delivered, length) : 0;
    if (delivered)
        call.record.results = tap::Result<CallIndex::FT_Read>(*delivered);
    call.record.hasIn = true;
    call.record.inLength = count;
    call.record.in = tap::Bytes(buffer, count);
    return Tap().Finish(&call, status);
}

uint32_t FT2_CALL FT_Write(FT_HANDLE handle, void *buffer, uint32_t length, uint32_t *written)
{
    if (!Tap().Working())
        return FT2_OTHER_ERROR;
    tap::TapCall call = Tap().Begin(CallIndex::FT_Write, handle);
    call.record.args = tap::Args<CallIndex::FT_Write>(length);
    call.record.hasOut = true;
    call.record.outLength = length;
    call.record.out = tap::Bytes(buffer, length);
    uint32_t status =
        Tap().Target<decltype(&FT_Write)>(CallIndex::FT_Write)(handle, buffer, length, written);
    if (written)
        call.record.results = tap::Result<CallIndex::FT_Write>(*written);
    return Tap().Finish(&call, status);
}

}  // extern "C"
