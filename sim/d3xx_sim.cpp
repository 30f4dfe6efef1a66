// The stand-in D3XX library: the driver calls the USB 3 plug-ins make, answered by the simulated
// bench. Every call runs in the bench's one call frame (RunCall in bench.h): inputs recorded (named
// as a recording names them), an armed fault answers first, then a running replay, then the handle
// is checked, then the USB 3 front end acts. No C++ exception leaves a call: an internal failure
// answers with status 4 (I/O error). The calls are those of the vendor's library on the system
// it is built for (d3xx_api.h): the Windows form under Windows, the Linux and macOS form elsewhere.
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

// The reads queued on the IN pipe of `handle` that the device has not finished, oldest first.
size_t QueuedReads(Bench &bench, uint64_t handle, OverlappedState **reads)
{
    size_t count = 0;
    for (size_t i = 0; i < kMaxOverlapped; ++i) {
        OverlappedState *state = bench.FindOverlappedAt(i);
        if (state->record && state->handle == handle && state->reading && !state->aborted &&
            !state->finished)
            reads[count++] = state;
    }
    std::sort(reads, reads + count, [](const OverlappedState *a, const OverlappedState *b) {
        return a->order < b->order;
    });
    return count;
}

// Tells the device how many entries the queued reads still take as they are made, so that its
// FIFO fills only beyond all of them.
void PostQueued(Bench &bench, DeviceSlot &slot, uint64_t handle, Clock::time_point now)
{
    if (slot.usb3.source == PipeSource::Answer)
        return;
    OverlappedState *reads[kMaxOverlapped];
    size_t count = QueuedReads(bench, handle, reads);
    uint64_t entries = 0;
    for (size_t i = 0; i < count; ++i) {
        const Usb3Read &read = reads[i]->read;
        uint64_t wanted = read.started ? read.target - read.done : read.length;
        entries += (wanted + 7) / 8;
    }
    slot.model.PostRead(entries, now);
}

// Moves what the device has sent by now into the queued reads, oldest first, as a pipe does: a
// read gets bytes only once every read queued before it is complete, and its pipe time-out
// counts from when it comes first. A read the device has finished keeps its status until its
// record is asked.
void ServeQueue(Call &call, DeviceSlot &slot, uint64_t handle)
{
    OverlappedState *reads[kMaxOverlapped];
    size_t count = QueuedReads(call.bench, handle, reads);
    for (size_t i = 0; i < count; ++i) {
        Usb3Read &read = reads[i]->read;
        if (!read.started)
            read.deadline = Deadline(call.bench, call.now);
        uint32_t status = Usb3Deliver(call.bench, call.lock, handle, &read, call.now, false);
        if (status == kStatusTimeout && call.now < read.deadline)
            break;  // still coming: the reads behind it wait
        reads[i]->finished = true;
        reads[i]->finalStatus = status;
    }
    PostQueued(call.bench, slot, handle, call.now);
}

// A pipe call's inputs as its row names them: the pipe or FIFO index, the length, then the time-out
// (shown in the transcript) or the overlapped record (named for a replay only).
void DescribeLast(Call &call, const OVERLAPPED *overlapped) { call.Overlapped(overlapped); }
#if !FT3_WINDOWS_FORM
void DescribeLast(Call &call, uint32_t timeoutMs) { call.Arg(timeoutMs); }

Clock::time_point After(Clock::time_point from, uint32_t milliseconds)
{
    return from + std::chrono::milliseconds(milliseconds);
}
#endif

template <typename Last>
void DescribeWrite(Call &call, uint8_t pipe, uint32_t length, const uint8_t *buffer,
                   uint32_t *transferred, Last last)
{
    call.Arg(pipe);
    call.Arg(length);
    DescribeLast(call, last);
    call.Out(buffer, length);
    call.Result(transferred);
}

template <typename Last>
void DescribeRead(Call &call, uint8_t pipe, uint32_t length, uint8_t *buffer, uint32_t *transferred,
                  Last last)
{
    call.Arg(pipe);
    call.Arg(length);
    DescribeLast(call, last);
    call.Room(buffer, length);
    call.Result(transferred);
}

uint32_t WriteBlocking(Call &call, DeviceSlot &slot, const uint8_t *buffer, uint32_t length,
                       uint32_t *transferred)
{
    if (!buffer && length > 0)
        return FT3_INVALID_PARAMETER;
    call.record.wired = true;
    Usb3Receive(call.bench, slot, buffer, length, call.now);
    if (transferred)
        *transferred = length;
    return FT3_OK;
}

// A blocking read: it waits for the device up to the pipe time-out after the last byte, and up
// to `until` in all.
uint32_t ReadBlocking(Call &call, uint8_t *buffer, uint32_t length, uint32_t *transferred,
                      Clock::time_point until)
{
    if (!buffer && length > 0)
        return FT3_INVALID_PARAMETER;
    Tamper tamper;
    bool tampered = call.bench.TamperFor(Family::Usb3, &tamper);
    Usb3Read read = NewRead(call, buffer, length, tampered ? &tamper : nullptr);
    read.until = until;
    uint32_t status = Usb3Deliver(call.bench, call.lock, call.record.handle, &read, call.now);
    return EndRead(call, read, status, tampered ? &tamper : nullptr, transferred);
}

// A read queued on an initialised record: the device fills the buffer as it sends, behind every
// read queued before it; FT_GetOverlappedResult reports. With pending_polls -1 it completes at
// once instead.
uint32_t QueueRead(Call &call, DeviceSlot &slot, uint8_t *buffer, uint32_t length,
                   uint32_t *transferred, const OVERLAPPED *overlapped)
{
    if (!buffer && length > 0)
        return FT3_INVALID_PARAMETER;
    OverlappedState *queue = call.bench.FindOverlapped(overlapped, call.record.handle);
    if (!queue || queue->reading)
        return FT3_INVALID_PARAMETER;
    if (call.bench.settings.pendingPolls < 0)
        return ReadBlocking(call, buffer, length, transferred, Clock::time_point::max());
    Tamper tamper;
    bool tampered = call.bench.TamperFor(Family::Usb3, &tamper);
    queue->reading = true;
    queue->aborted = false;
    queue->finished = false;
    queue->order = call.bench.NextReadOrder();
    queue->read = NewRead(call, buffer, length, tampered ? &tamper : nullptr);
    queue->pollsLeft = static_cast<uint32_t>(call.bench.settings.pendingPolls);
    queue->tampered = tampered;
    queue->tamper = tamper;
    PostQueued(call.bench, slot, call.record.handle, call.now);
    if (transferred)
        *transferred = 0;
    return FT3_IO_PENDING;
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

#if FT3_WINDOWS_FORM

// Windows: a null record makes the call block, bounded by the pipe time-out; a record queues it.
uint32_t FT3_CALL FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                               uint32_t *transferred, OVERLAPPED *overlapped)
{
    return Usb3Call(
        D3xxCall::FT_WritePipe, handle, Needs::Handle,
        [&](Call &call) { DescribeWrite(call, pipe, length, buffer, transferred, overlapped); },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            if (pipe != kPipeOut)
                return FT3_INVALID_PARAMETER;
            // Nothing the commands do writes with an overlapped record; the bench does not model
            // it.
            if (overlapped)
                return FT3_NOT_SUPPORTED;
            return WriteBlocking(call, *slot, buffer, length, transferred);
        });
}

uint32_t FT3_CALL FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                              uint32_t *transferred, OVERLAPPED *overlapped)
{
    return Usb3Call(
        D3xxCall::FT_ReadPipe, handle, Needs::Handle,
        [&](Call &call) { DescribeRead(call, pipe, length, buffer, transferred, overlapped); },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            if (pipe != kPipeIn)
                return FT3_INVALID_PARAMETER;
            if (overlapped)
                return QueueRead(call, *slot, buffer, length, transferred, overlapped);
            return ReadBlocking(call, buffer, length, transferred, Clock::time_point::max());
        });
}

#else

// Linux and macOS: the blocking calls end at their own time-out too (0: at once, with what is
// there), by pipe number or by FIFO index; reads are queued by FIFO index only.
uint32_t FT3_CALL FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                               uint32_t *transferred, uint32_t timeoutMs)
{
    return Usb3Call(
        D3xxCall::FT_WritePipe, handle, Needs::Handle,
        [&](Call &call) { DescribeWrite(call, pipe, length, buffer, transferred, timeoutMs); },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            if (pipe != kPipeOut)
                return FT3_INVALID_PARAMETER;
            return WriteBlocking(call, *slot, buffer, length, transferred);
        });
}

uint32_t FT3_CALL FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                              uint32_t *transferred, uint32_t timeoutMs)
{
    return Usb3Call(
        D3xxCall::FT_ReadPipe, handle, Needs::Handle,
        [&](Call &call) { DescribeRead(call, pipe, length, buffer, transferred, timeoutMs); },
        [&](Call &call, DeviceSlot *) -> uint32_t {
            if (pipe != kPipeIn)
                return FT3_INVALID_PARAMETER;
            return ReadBlocking(call, buffer, length, transferred, After(call.now, timeoutMs));
        });
}

uint32_t FT3_CALL FT_WritePipeEx(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                 uint32_t length, uint32_t *transferred, uint32_t timeoutMs)
{
    return Usb3Call(
        D3xxCall::FT_WritePipeEx, handle, Needs::Handle,
        [&](Call &call) { DescribeWrite(call, fifoIndex, length, buffer, transferred, timeoutMs); },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            if (fifoIndex != kFifoIndex)
                return FT3_INVALID_PARAMETER;
            return WriteBlocking(call, *slot, buffer, length, transferred);
        });
}

uint32_t FT3_CALL FT_ReadPipeEx(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                uint32_t length, uint32_t *transferred, uint32_t timeoutMs)
{
    return Usb3Call(
        D3xxCall::FT_ReadPipeEx, handle, Needs::Handle,
        [&](Call &call) { DescribeRead(call, fifoIndex, length, buffer, transferred, timeoutMs); },
        [&](Call &call, DeviceSlot *) -> uint32_t {
            if (fifoIndex != kFifoIndex)
                return FT3_INVALID_PARAMETER;
            return ReadBlocking(call, buffer, length, transferred, After(call.now, timeoutMs));
        });
}

uint32_t FT3_CALL FT_WritePipeAsync(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                    uint32_t length, uint32_t *transferred, OVERLAPPED *overlapped)
{
    return Usb3Call(
        D3xxCall::FT_WritePipeAsync, handle, Needs::Handle,
        [&](Call &call) {
            DescribeWrite(call, fifoIndex, length, buffer, transferred, overlapped);
        },
        [&](Call &, DeviceSlot *) -> uint32_t {
            if (fifoIndex != kFifoIndex || !overlapped)
                return FT3_INVALID_PARAMETER;
            // Nothing the commands do queues a write; the bench does not model it.
            return FT3_NOT_SUPPORTED;
        });
}

uint32_t FT3_CALL FT_ReadPipeAsync(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                   uint32_t length, uint32_t *transferred, OVERLAPPED *overlapped)
{
    return Usb3Call(
        D3xxCall::FT_ReadPipeAsync, handle, Needs::Handle,
        [&](Call &call) { DescribeRead(call, fifoIndex, length, buffer, transferred, overlapped); },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            if (fifoIndex != kFifoIndex || !overlapped)
                return FT3_INVALID_PARAMETER;
            return QueueRead(call, *slot, buffer, length, transferred, overlapped);
        });
}

#endif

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
            // Asked without waiting, the driver answers at once: the bytes sent by now are in
            // the buffers, and while more are to come the read stays queued (and posted on the
            // device, which goes on sending into it).
            ServeQueue(call, *slot, call.record.handle);
            if (!queue->finished && !wait)
                return FT3_IO_INCOMPLETE;
            if (!queue->finished) {
                OverlappedState *ahead[kMaxOverlapped];
                if (QueuedReads(call.bench, call.record.handle, ahead) > 0 && ahead[0] != queue) {
                    // Reads queued before this one must end first: wait in short steps.
                    for (;;) {
                        WaitUntil(call.lock, Clock::now() + std::chrono::milliseconds(1));
                        call.now = Clock::now();
                        DeviceSlot *open = call.bench.FindOpen(Family::Usb3, call.record.handle);
                        queue = call.bench.FindOverlapped(overlapped, call.record.handle);
                        if (!open || !queue || !queue->reading)
                            return FT3_IO_ERROR;
                        if (queue->aborted) {
                            queue->reading = false;
                            return EndRead(call, queue->read, FT3_OPERATION_ABORTED, nullptr,
                                           transferred);
                        }
                        ServeQueue(call, *open, call.record.handle);
                        if (queue->finished ||
                            (QueuedReads(call.bench, call.record.handle, ahead) > 0 &&
                             ahead[0] == queue))
                            break;
                    }
                }
            }
            if (queue->finished) {
                queue->reading = false;
                queue->finished = false;
                return EndRead(call, queue->read, queue->finalStatus,
                               queue->tampered ? &queue->tamper : nullptr, transferred);
            }
            // First in line, the read now completes: it may wait for bytes still to come (the
            // lock is released then, so the record is copied and nothing holds on to it across
            // the wait).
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
            bool reading = state->reading;
            *state = OverlappedState();
            if (reading)
                PostQueued(call.bench, *slot, call.record.handle, call.now);
            return FT3_OK;
        });
}

// Ends every read queued on the pipe: each keeps the bytes the device sent before the abort, and
// the next FT_GetOverlappedResult of its record reports status 20 with them.
uint32_t FT3_CALL FT_AbortPipe(FT_HANDLE handle, uint8_t pipe)
{
    return Usb3Call(
        D3xxCall::FT_AbortPipe, handle, Needs::Handle, [&](Call &call) { call.Arg(pipe); },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            if (pipe != kPipeIn && pipe != kPipeOut)
                return FT3_INVALID_PARAMETER;
            if (pipe == kPipeOut)
                return FT3_OK;  // writes never stay queued here
            // What the device sent before the abort still reaches the reads, in order; then
            // every read not yet collected ends with status 20 and what it holds, answered at
            // once.
            ServeQueue(call, *slot, call.record.handle);
            for (size_t i = 0; i < kMaxOverlapped; ++i) {
                OverlappedState *state = call.bench.FindOverlappedAt(i);
                if (state->record && state->handle == call.record.handle && state->reading) {
                    state->aborted = true;
                    state->pollsLeft = 0;
                }
            }
            slot->model.PostRead(0, call.now);
            return FT3_OK;
        });
}

}  // extern "C"
