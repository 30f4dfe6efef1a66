// The scripted D2XX driver of fake_d2xx.h.
#include "fake_d2xx.h"

using scripted::Call;
using scripted::Step;

namespace {

// Stands in for the D2XX library: each entry point packs its arguments into a Call, passes it to
// the shared script through Answer, and turns the returned Step into a status and output values.
// The setters and resets need only StatusOf, while calls that hand back data also go through
// Reported or Deliver. No device state is kept here, so a latency set earlier has no effect on the
// one read back.
Call NewCall(const char *fn, FT_HANDLE handle, std::vector<uint64_t> arguments = {})
{
    Call call;
    call.fn = fn;
    call.handle = handle;
    call.arguments = std::move(arguments);
    return call;
}

// The script is shared with the D3XX fake, so this driver's own failure code is supplied here for
// a call that has no step.
Step Answer(const Call &call) { return scripted::Answer(call, FT2_OTHER_ERROR); }

uint32_t StatusOf(const Call &call) { return Answer(call).status; }

}  // namespace

extern "C" {

uint32_t FT_CreateDeviceInfoList(uint32_t *count)
{
    Step step = Answer(NewCall("FT_CreateDeviceInfoList", nullptr));
    *count = scripted::Reported(step, *count);
    return step.status;
}

uint32_t FT_GetDeviceInfoList(D2xxDeviceRecord *list, uint32_t *count)
{
    // The room is logged as argument 0 because the fuzzer's DeviceList reads it there to size its
    // records; it has to be taken before *count is overwritten below.
    Call call = NewCall("FT_GetDeviceInfoList", nullptr, {*count});
    call.length = *count * static_cast<uint32_t>(sizeof *list);
    call.buffer = list;
    Step step = Answer(call);
    // Only whole records count: a delivery of two and a half records reports 2 unless the step
    // names a count.
    uint32_t copied = scripted::Deliver(step, list, call.length);
    *count = scripted::Reported(step, copied / static_cast<uint32_t>(sizeof *list));
    return step.status;
}

uint32_t FT_Open(int32_t index, FT_HANDLE *handle)
{
    // A negative index is sign-extended, so -1 is logged as 2^64 - 1.
    Step step = Answer(NewCall("FT_Open", nullptr, {static_cast<uint64_t>(index)}));
    *handle = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(step.value));
    return step.status;
}

uint32_t FT_GetDriverVersion(FT_HANDLE handle, uint32_t *version)
{
    Step step = Answer(NewCall("FT_GetDriverVersion", handle));
    *version = static_cast<uint32_t>(step.value);
    return step.status;
}

uint32_t FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latency)
{
    return StatusOf(NewCall("FT_SetLatencyTimer", handle, {latency}));
}

uint32_t FT_GetLatencyTimer(FT_HANDLE handle, uint8_t *latency)
{
    Step step = Answer(NewCall("FT_GetLatencyTimer", handle));
    *latency = static_cast<uint8_t>(step.value);
    return step.status;
}

uint32_t FT_ResetDevice(FT_HANDLE handle) { return StatusOf(NewCall("FT_ResetDevice", handle)); }
uint32_t FT_CyclePort(FT_HANDLE handle) { return StatusOf(NewCall("FT_CyclePort", handle)); }
uint32_t FT_ResetPort(FT_HANDLE handle) { return StatusOf(NewCall("FT_ResetPort", handle)); }
uint32_t FT_Close(FT_HANDLE handle) { return StatusOf(NewCall("FT_Close", handle)); }

uint32_t FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate)
{
    return StatusOf(NewCall("FT_SetBaudRate", handle, {baudRate}));
}

uint32_t FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t length, uint8_t stopBits,
                                   uint8_t parity)
{
    return StatusOf(NewCall("FT_SetDataCharacteristics", handle, {length, stopBits, parity}));
}

uint32_t FT_SetBitMode(FT_HANDLE handle, uint8_t mask, uint8_t mode)
{
    return StatusOf(NewCall("FT_SetBitMode", handle, {mask, mode}));
}

uint32_t FT_GetQueueStatus(FT_HANDLE handle, uint32_t *count)
{
    Step step = Answer(NewCall("FT_GetQueueStatus", handle));
    *count = scripted::Reported(step, *count);
    return step.status;
}

uint32_t FT_Read(FT_HANDLE handle, void *buffer, uint32_t length, uint32_t *delivered)
{
    Call call = NewCall("FT_Read", handle);
    call.length = length;
    call.buffer = buffer;
    Step step = Answer(call);
    *delivered = scripted::Reported(step, scripted::Deliver(step, buffer, length));
    return step.status;
}

uint32_t FT_Write(FT_HANDLE handle, void *buffer, uint32_t length, uint32_t *written)
{
    Call call = NewCall("FT_Write", handle);
    call.length = length;
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
    // Copies the outgoing bytes into the call, so the record does not depend on the caller's
    // buffer afterwards.
    call.out.assign(bytes, bytes + length);
    Step step = Answer(call);
    *written = scripted::Reported(step, step.status == FT2_OK ? length : 0);
    return step.status;
}

}  // extern "C"
