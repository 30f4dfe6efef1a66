// The stand-in D3XX library: the driver calls the USB 3 plug-ins make, answered by the simulated
// bench. Every call runs in the bench's one call frame (RunCall in bench.h): inputs recorded (named
// as a recording names them), an armed fault answers first, then a running replay, then the handle
// is checked, then the USB 3 front end acts. No C++ exception leaves a call: an internal failure
// answers with status 4 (I/O error).
#include <algorithm>
#include <cstring>

#include "bench.h"
#include "d3xx_api.h"
#include "usb3_frontend.h"

using namespace simbench;

namespace {

constexpr uint32_t kDriverVersion = 0x01030004;

template <typename Describe, typename Act>
uint32_t Usb3Call(D3xxCall call, FT_HANDLE handle, Needs needs, Describe describe, Act act)
{
    return RunCall(Family::Usb3, static_cast<uint8_t>(call), HandleValue(handle), needs,
                   {FT3_INVALID_HANDLE, FT3_IO_ERROR, FT3_OTHER_ERROR}, describe, act);
}

Clock::time_point Deadline(const Bench &bench, Clock::time_point from)
{
    return from + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double, std::milli>(bench.settings.pipeTimeoutMs));
}

// Finishes a read: the xor of its tamper entry, the count handed back, the bytes recorded. A cut
// read is reported as complete, even when the device also fell short.
uint32_t EndRead(Call &call, const Usb3Read &read, uint32_t status, const Tamper *tamper,
                 uint32_t *transferred)
{
    uint32_t delivered = read.Delivered();
    if (tamper && !tamper->truncate)
        ApplyXor(*tamper, read.buffer, delivered);
    if (tamper && tamper->truncate && status == kStatusTimeout)
        status = FT3_OK;
    if (transferred)
        *transferred = delivered;
    call.In(read.buffer, delivered);
    return status;
}

Usb3Read NewRead(const Call &call, uint8_t *buffer, uint32_t length, const Tamper *tamper)
{
    Usb3Read read;
    read.buffer = buffer;
    read.length = length;
    read.keep = tamper && tamper->truncate ? std::min(length, tamper->bytes) : length;
    read.deadline = Deadline(call.bench, call.now);
    return read;
}

}  // namespace

extern "C" {

uint32_t FT3_CALL FT_CreateDeviceInfoList(uint32_t *count)
{
    return Usb3Call(
        D3xxCall::FT_CreateDeviceInfoList, nullptr, Needs::List,
        [&](Call &call) { call.Result(count); },
        [&](Call &call, DeviceSlot *) -> uint32_t {
            if (!count)
                return FT3_INVALID_PARAMETER;
            *count = static_cast<uint32_t>(call.bench.Devices(Family::Usb3).size());
            call.record.Arg(*count);
            return FT3_OK;
        });
}

uint32_t FT3_CALL FT_GetDeviceInfoList(D3xxDeviceRecord *list, uint32_t *count)
{
    return Usb3Call(
        D3xxCall::FT_GetDeviceInfoList, nullptr, Needs::List,
        [&](Call &call) { call.DeviceList(list, count); },
        [&](Call &call, DeviceSlot *) -> uint32_t {
            if (!count || (!list && *count > 0))
                return FT3_INVALID_PARAMETER;
            std::vector<DeviceSlot> &slots = call.bench.Devices(Family::Usb3);
            // The caller's count is the room in its array; the count handed back is
            // the list's.
            uint32_t room = *count;
            size_t written = std::min<size_t>(room, slots.size());
            for (size_t i = 0; i < written; ++i)
                FillDeviceRecord(slots[i], FT3_FLAGS_OPENED, &list[i]);
            *count = static_cast<uint32_t>(slots.size());
            call.record.Arg(room);
            call.record.Arg(*count);
            return FT3_OK;
        });
}

uint32_t FT3_CALL FT_Create(void *arg, uint32_t flags, FT_HANDLE *handle)
{
    uintptr_t index = reinterpret_cast<uintptr_t>(arg);
    return Usb3Call(
        D3xxCall::FT_Create, nullptr, Needs::List,
        [&](Call &call) {
            call.Arg(static_cast<double>(index));
            call.Arg(flags);
            call.Opened(handle);
        },
        [&](Call &call, DeviceSlot *) -> uint32_t {
            if (!handle || flags != FT3_OPEN_BY_INDEX)
                return FT3_INVALID_PARAMETER;
            DeviceSlot *slot = call.bench.Device(Family::Usb3, index + 1);
            if (!slot)
                return FT3_DEVICE_NOT_FOUND;
            if (slot->handle)
                return FT3_DEVICE_NOT_OPENED;
            slot->handle = call.bench.AllocateHandle(Family::Usb3);
            slot->usb3.Drop();
            slot->usb3.source = PipeSource::Answer;
            *handle = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(slot->handle));
            call.record.handle = slot->handle;
            return FT3_OK;
        });
}

uint32_t FT3_CALL FT_GetDriverVersion(FT_HANDLE handle, uint32_t *version)
{
    return Usb3Call(
        D3xxCall::FT_GetDriverVersion, handle, Needs::Handle,
        [&](Call &call) { call.Result(version); },
        [&](Call &call, DeviceSlot *) -> uint32_t {
            if (!version)
                return FT3_INVALID_PARAMETER;
            *version = kDriverVersion;
            call.record.Arg(kDriverVersion);
            return FT3_OK;
        });
}

uint32_t FT3_CALL FT_Close(FT_HANDLE handle)
{
    return Usb3Call(
        D3xxCall::FT_Close, handle, Needs::Handle, [](Call &) {},
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            call.bench.Close(slot);
            return FT3_OK;
        });
}

uint32_t FT3_CALL FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                               uint32_t *transferred, OVERLAPPED *overlapped)
{
    return Usb3Call(
        D3xxCall::FT_WritePipe, handle, Needs::Handle,
        [&](Call &call) {
            call.Arg(pipe);
            call.Arg(length);
            call.Overlapped(overlapped);
            call.Out(buffer, length);
            call.Result(transferred);
        },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            if (pipe != kPipeOut || (!buffer && length > 0))
                return FT3_INVALID_PARAMETER;
            // Nothing the commands do writes with an overlapped record; the bench does not model
            // it.
            if (overlapped)
                return FT3_NOT_SUPPORTED;
            call.record.wired = true;
            Usb3Receive(call.bench, *slot, buffer, length, call.now);
            if (transferred)
                *transferred = length;
            return FT3_OK;
        });
}

uint32_t FT3_CALL FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                              uint32_t *transferred, OVERLAPPED *overlapped)
{
    return Usb3Call(
        D3xxCall::FT_ReadPipe, handle, Needs::Handle,
        [&](Call &call) {
            call.Arg(pipe);
            call.Arg(length);
            call.Overlapped(overlapped);
            call.Room(buffer, length);
            call.Result(transferred);
        },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            if (pipe != kPipeIn || (!buffer && length > 0))
                return FT3_INVALID_PARAMETER;
            OverlappedState *queue = nullptr;
            if (overlapped) {
                queue = call.bench.FindOverlapped(overlapped, call.record.handle);
                if (!queue || queue->reading)
                    return FT3_INVALID_PARAMETER;
            }
            Tamper tamper;
            bool tampered = call.bench.TamperFor(Family::Usb3, &tamper);
            Usb3Read read = NewRead(call, buffer, length, tampered ? &tamper : nullptr);
            if (queue && call.bench.settings.pendingPolls >= 0) {
                // Queued: the device fills the buffer as it sends, FT_GetOverlappedResult reports.
                queue->reading = true;
                queue->aborted = false;
                queue->read = read;
                queue->pollsLeft = static_cast<uint32_t>(call.bench.settings.pendingPolls);
                queue->tampered = tampered;
                queue->tamper = tamper;
                if (slot->usb3.source != PipeSource::Answer)
                    slot->model.PostRead((uint64_t{length} + 7) / 8, call.now);
                if (transferred)
                    *transferred = 0;
                return FT3_IO_PENDING;
            }
            uint32_t status =
                Usb3Deliver(call.bench, call.lock, call.record.handle, &read, call.now);
            return EndRead(call, read, status, tampered ? &tamper : nullptr, transferred);
        });
}

uint32_t FT3_CALL FT_GetOverlappedResult(FT_HANDLE handle, OVERLAPPED *overlapped,
                                         uint32_t *transferred, int32_t wait)
{
    return Usb3Call(
        D3xxCall::FT_GetOverlappedResult, handle, Needs::Handle,
        [&](Call &call) {
            call.Overlapped(overlapped);
            call.Arg(wait);
            call.Result(transferred);
        },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            OverlappedState *queue = call.bench.FindOverlapped(overlapped, call.record.handle);
            if (!queue || !queue->reading)
                return FT3_INVALID_PARAMETER;
            if (queue->aborted) {
                // The read ended at FT_AbortPipe with what had come by then.
                queue->reading = false;
                return EndRead(call, queue->read, FT3_OPERATION_ABORTED, nullptr, transferred);
            }
            if (queue->pollsLeft > 0 && !wait) {
                --queue->pollsLeft;
                return FT3_IO_INCOMPLETE;
            }
            if (!wait) {
                // Asked without waiting, the driver answers at once: the bytes sent by now are in
                // the buffer, and while more are to come the read stays queued (and posted on the
                // device, which goes on sending into it).
                uint32_t status = Usb3Deliver(call.bench, call.lock, call.record.handle,
                                              &queue->read, call.now, false);
                if (status == kStatusTimeout && call.now < queue->read.deadline) {
                    if (slot->usb3.source != PipeSource::Answer)
                        slot->model.PostRead(
                            (uint64_t{queue->read.target - queue->read.done} + 7) / 8, call.now);
                    return FT3_IO_INCOMPLETE;
                }
                queue->reading = false;
                return EndRead(call, queue->read, status,
                               queue->tampered ? &queue->tamper : nullptr, transferred);
            }
            // The read now completes: it may wait for bytes still to come (the lock is released
            // then, so the record is copied and nothing holds on to it across the wait).
            OverlappedState read = *queue;
            queue->reading = false;
            uint32_t status =
                Usb3Deliver(call.bench, call.lock, call.record.handle, &read.read, call.now);
            return EndRead(call, read.read, status, read.tampered ? &read.tamper : nullptr,
                           transferred);
        });
}

uint32_t FT3_CALL FT_InitializeOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped)
{
    return Usb3Call(
        D3xxCall::FT_InitializeOverlapped, handle, Needs::Handle,
        [&](Call &call) { call.Overlapped(overlapped); },
        [&](Call &call, DeviceSlot *) -> uint32_t {
            if (!overlapped)
                return FT3_INVALID_PARAMETER;
            OverlappedState *state = call.bench.NewOverlapped(overlapped);
            if (!state)
                return FT3_INSUFFICIENT_RESOURCES;
            *state = OverlappedState();
            state->record = overlapped;
            state->handle = call.record.handle;
            return FT3_OK;
        });
}

uint32_t FT3_CALL FT_ReleaseOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped)
{
    return Usb3Call(
        D3xxCall::FT_ReleaseOverlapped, handle, Needs::Handle,
        [&](Call &call) { call.Overlapped(overlapped); },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            OverlappedState *state = call.bench.FindOverlapped(overlapped, call.record.handle);
            if (!state)
                return FT3_INVALID_PARAMETER;
            // A read still queued on the record is cancelled; the device keeps its
            // data.
            if (state->reading)
                slot->model.PostRead(0, call.now);
            *state = OverlappedState();
            return FT3_OK;
        });
}

// Ends every read queued on the pipe: each keeps the bytes the device sent before the abort, and
// the next FT_GetOverlappedResult of its record reports status 20 with them.
uint32_t FT3_CALL FT_AbortPipe(FT_HANDLE handle, uint8_t pipe)
{
    return Usb3Call(
        D3xxCall::FT_AbortPipe, handle, Needs::Handle, [&](Call &call) { call.Arg(pipe); },
        [&](Call &call, DeviceSlot *) -> uint32_t {
            if (pipe != kPipeIn && pipe != kPipeOut)
                return FT3_INVALID_PARAMETER;
            if (pipe == kPipeOut)
                return FT3_OK;  // writes never stay queued here
            for (size_t i = 0; i < kMaxOverlapped; ++i) {
                OverlappedState *state = call.bench.FindOverlappedAt(i);
                if (!state->record || state->handle != call.record.handle || !state->reading ||
                    state->aborted)
                    continue;
                Usb3Deliver(call.bench, call.lock, call.record.handle, &state->read, call.now,
                            false);
                state->aborted = true;
            }
            return FT3_OK;
        });
}

}  // extern "C"
