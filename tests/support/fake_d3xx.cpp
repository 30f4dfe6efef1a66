// The scripted D3XX driver of fake_d3xx.h.
#include "fake_d3xx.h"

#include <chrono>
#include <cstring>
#include <thread>

using scripted::Call;
using scripted::Step;

namespace fake_d3xx {
namespace {

// Plays the D3XX library for tests: each entry point records its arguments in a Call, takes a Step
// through Answer and passes that step's results to the caller. Overlapped reads are only imitated:
// data is written during FT_ReadPipe, and FT_GetOverlappedResult reports just a status and a
// count. The one piece of state held here is the pause, which Reset clears together with the
// script. Some names, such as FT_Close, are also defined by the D2XX fake, so a program links one
// or the other.
uint32_t incompletePause = 0;

Call NewCall(const char *fn, FT_HANDLE handle)
{
    Call call;
    call.fn = fn;
    call.handle = handle;
    return call;
}

Step Answer(const Call &call) { return scripted::Answer(call, FT3_NOT_SUPPORTED); }

Call PipeCall(const char *fn, FT_HANDLE handle, uint8_t pipe, uint32_t length)
{
    Call call = NewCall(fn, handle);
    call.pipe = pipe;
    call.length = length;
    return call;
}

uint32_t Write(Call &call, const uint8_t *buffer, uint32_t *transferred)
{
    call.out.assign(buffer, buffer + call.length);
    Step step = Answer(call);
    *transferred = scripted::Reported(step, step.status == FT3_OK ? call.length : 0);
    return step.status;
}

uint32_t Read(Call &call, uint8_t *buffer, uint32_t *transferred)
{
    call.buffer = buffer;
    Step step = Answer(call);
    *transferred = scripted::Reported(step, scripted::Deliver(step, buffer, call.length));
    return step.status;
}

}  // namespace

void Reset()
{
    // The script's own reset cannot reach the pause, so a pause left from an earlier test has to
    // be cleared here as well.
    scripted::Reset();
    incompletePause = 0;
}

void SetIncompletePauseMicroseconds(uint32_t microseconds) { incompletePause = microseconds; }

}  // namespace fake_d3xx

using fake_d3xx::Answer;
using fake_d3xx::NewCall;
using fake_d3xx::PipeCall;
using fake_d3xx::Read;
using fake_d3xx::Write;

extern "C" {

uint32_t FT_CreateDeviceInfoList(uint32_t *count)
{
    Step step = Answer(NewCall("FT_CreateDeviceInfoList", nullptr));
    *count = scripted::Reported(step, *count);
    return step.status;
}

uint32_t FT_GetDeviceInfoList(D3xxDeviceRecord *list, uint32_t *count)
{
    Call call = NewCall("FT_GetDeviceInfoList", nullptr);
    // Kept before *count is overwritten: it bounds the copy and, as argument 0, tells the fuzzer's
    // DeviceList how many records fit.
    uint32_t room = *count;
    call.length = room * static_cast<uint32_t>(sizeof *list);
    call.buffer = list;
    call.arguments = {room};
    Step step = Answer(call);
    uint32_t copied = scripted::Deliver(step, list, call.length);
    *count = scripted::Reported(step, copied / static_cast<uint32_t>(sizeof *list));
    return step.status;
}

uint32_t FT_Create(void *arg, uint32_t flags, FT_HANDLE *handle)
{
    Call call = NewCall("FT_Create", nullptr);
    call.arguments = {reinterpret_cast<uintptr_t>(arg), flags};
    Step step = Answer(call);
    *handle = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(step.value));
    return step.status;
}

uint32_t FT_GetDriverVersion(FT_HANDLE handle, uint32_t *version)
{
    Step step = Answer(NewCall("FT_GetDriverVersion", handle));
    *version = static_cast<uint32_t>(step.value);
    return step.status;
}

uint32_t FT_Close(FT_HANDLE handle) { return Answer(NewCall("FT_Close", handle)).status; }

#if FT3_WINDOWS_FORM

uint32_t FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                      uint32_t *transferred, OVERLAPPED *overlapped)
{
    Call call = PipeCall("FT_WritePipe", handle, pipe, length);
    call.overlapped = overlapped;
    return Write(call, buffer, transferred);
}

uint32_t FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                     uint32_t *transferred, OVERLAPPED *overlapped)
{
    Call call = PipeCall("FT_ReadPipe", handle, pipe, length);
    call.overlapped = overlapped;
    return Read(call, buffer, transferred);
}

#else

uint32_t FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                      uint32_t *transferred, uint32_t timeoutMs)
{
    Call call = PipeCall("FT_WritePipe", handle, pipe, length);
    call.timeoutMs = timeoutMs;
    return Write(call, buffer, transferred);
}

uint32_t FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                     uint32_t *transferred, uint32_t timeoutMs)
{
    Call call = PipeCall("FT_ReadPipe", handle, pipe, length);
    call.timeoutMs = timeoutMs;
    return Read(call, buffer, transferred);
}

uint32_t FT_WritePipeEx(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer, uint32_t length,
                        uint32_t *transferred, uint32_t timeoutMs)
{
    Call call = PipeCall("FT_WritePipeEx", handle, fifoIndex, length);
    call.timeoutMs = timeoutMs;
    return Write(call, buffer, transferred);
}

uint32_t FT_ReadPipeEx(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer, uint32_t length,
                       uint32_t *transferred, uint32_t timeoutMs)
{
    Call call = PipeCall("FT_ReadPipeEx", handle, fifoIndex, length);
    call.timeoutMs = timeoutMs;
    return Read(call, buffer, transferred);
}

uint32_t FT_WritePipeAsync(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer, uint32_t length,
                           uint32_t *transferred, OVERLAPPED *overlapped)
{
    Call call = PipeCall("FT_WritePipeAsync", handle, fifoIndex, length);
    call.overlapped = overlapped;
    return Write(call, buffer, transferred);
}

uint32_t FT_ReadPipeAsync(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer, uint32_t length,
                          uint32_t *transferred, OVERLAPPED *overlapped)
{
    Call call = PipeCall("FT_ReadPipeAsync", handle, fifoIndex, length);
    call.overlapped = overlapped;
    return Read(call, buffer, transferred);
}

#endif

uint32_t FT_GetOverlappedResult(FT_HANDLE handle, OVERLAPPED *overlapped, uint32_t *transferred,
                                int32_t wait)
{
    Call call = NewCall("FT_GetOverlappedResult", handle);
    call.overlapped = overlapped;
    // The wait flag is only logged; it does not make this call block.
    call.wait = wait;
    Step step = Answer(call);
    *transferred = scripted::Reported(step, 0);
    // Makes a polling loop spend real time on each unfinished answer: with a pause of 500, ten
    // such polls take at least 5 ms.
    if (step.status == FT3_IO_INCOMPLETE && fake_d3xx::incompletePause > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(fake_d3xx::incompletePause));
    }
    return step.status;
}

uint32_t FT_AbortPipe(FT_HANDLE handle, uint8_t pipe)
{
    Call call = NewCall("FT_AbortPipe", handle);
    call.pipe = pipe;
    return Answer(call).status;
}

uint32_t FT_InitializeOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped)
{
    Call call = NewCall("FT_InitializeOverlapped", handle);
    call.overlapped = overlapped;
    static const OVERLAPPED zero = {};
    // Compares the whole structure byte by byte before answering, so a test can tell whether the
    // caller cleared it first.
    call.overlappedWasZero = std::memcmp(overlapped, &zero, sizeof zero) == 0;
    return Answer(call).status;
}

uint32_t FT_ReleaseOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped)
{
    Call call = NewCall("FT_ReleaseOverlapped", handle);
    call.overlapped = overlapped;
    return Answer(call).status;
}

}  // extern "C"
