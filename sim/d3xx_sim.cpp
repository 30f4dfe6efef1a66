// The stand-in D3XX library: the driver calls the USB 3 plug-ins make, answered by the simulated
// bench. Each call takes the bench lock, counts itself against the fault table, checks its
// handle and arguments, acts through the USB 3 front end and goes into the transcript. No C++
// exception leaves a call: an internal failure answers with status 4 (I/O error).
#include <algorithm>
#include <cstring>

#include "bench.h"
#include "d3xx_api.h"
#include "usb3_frontend.h"

using simbench::Bench;
using simbench::CallRecord;
using simbench::Clock;
using simbench::DeviceSlot;
using simbench::Family;

namespace {

constexpr uint32_t kDriverVersion = 0x01030004;

// One call in progress: the lock, its transcript record, and the end that records it.
struct Call {
    explicit Call(const char *fn, FT_HANDLE handle = nullptr)
        : bench(simbench::TheBench()), lock(bench.mutex) {
        record.fn = fn;
        record.handle = reinterpret_cast<uintptr_t>(handle);
    }
    uint32_t Done(uint32_t status) {
        record.status = status;
        bench.Record(Family::Usb3, std::move(record));
        return status;
    }
    // True when an armed fault answers this call (its status in *status, already recorded).
    bool Faulted(uint32_t *status) {
        if (!bench.FaultFires(Family::Usb3, record.fn.c_str(), status)) return false;
        Done(*status);
        return true;
    }
    // The common start of a call on a handle: an armed fault, then the handle. Null when that
    // already answers the call (its status in *status, recorded).
    DeviceSlot *Enter(uint32_t *status) {
        if (Faulted(status)) return nullptr;
        DeviceSlot *slot = bench.FindOpen(Family::Usb3, record.handle);
        if (!slot) *status = Done(FT3_INVALID_HANDLE);
        return slot;
    }
    // The overlapped record initialised on this call's handle; null when there is none.
    simbench::OverlappedState *Overlapped(const OVERLAPPED *overlapped) {
        auto it = bench.overlapped.find(overlapped);
        if (!overlapped || it == bench.overlapped.end() || it->second.handle != record.handle)
            return nullptr;
        return &it->second;
    }

    Bench &bench;
    std::unique_lock<std::mutex> lock;
    CallRecord record;
};

template <typename Body>
uint32_t Guarded(Body body) {
    try {
        return body();
    } catch (...) {
        return FT3_IO_ERROR;
    }
}

Clock::time_point Deadline(const Bench &bench, Clock::time_point from) {
    return from + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double, std::milli>(bench.settings.pipeTimeoutMs));
}

// Completes a read of `length` bytes into `buffer`: collects them, applies the read's tamper
// entry and hands over what is left, never more than the caller asked for.
uint32_t CompleteRead(Call &call, uint8_t *buffer, uint32_t length, Clock::time_point deadline,
                      const simbench::Tamper *tamper, uint32_t *transferred) {
    std::vector<uint8_t> bytes;
    uint32_t status =
        simbench::Usb3Deliver(call.bench, call.lock, call.record.handle, length, deadline, &bytes);
    if (tamper) simbench::ApplyTamper(*tamper, &bytes);
    // A cut read is reported as complete, even when the device also fell short.
    if (tamper && tamper->truncate && status == simbench::kStatusTimeout) status = FT3_OK;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    if (transferred) *transferred = static_cast<uint32_t>(bytes.size());
    call.record.in = bytes;
    return status;
}

}  // namespace

extern "C" {

uint32_t FT3_CALL FT_CreateDeviceInfoList(uint32_t *count) {
    return Guarded([&] {
        Call call("FT_CreateDeviceInfoList");
        uint32_t status;
        if (call.Faulted(&status)) return status;
        if (!count) return call.Done(FT3_INVALID_PARAMETER);
        *count = static_cast<uint32_t>(call.bench.Devices(Family::Usb3).size());
        call.record.args = {static_cast<double>(*count)};
        return call.Done(FT3_OK);
    });
}

uint32_t FT3_CALL FT_GetDeviceInfoList(D3xxDeviceRecord *list, uint32_t *count) {
    return Guarded([&] {
        Call call("FT_GetDeviceInfoList");
        uint32_t status;
        if (call.Faulted(&status)) return status;
        if (!count || (!list && *count > 0)) return call.Done(FT3_INVALID_PARAMETER);
        std::vector<DeviceSlot> &slots = call.bench.Devices(Family::Usb3);
        // The caller's count is the room in its array; the count handed back is the list's.
        uint32_t room = *count;
        size_t written = std::min<size_t>(room, slots.size());
        for (size_t i = 0; i < written; ++i) FillDeviceRecord(slots[i], FT3_FLAGS_OPENED, &list[i]);
        *count = static_cast<uint32_t>(slots.size());
        call.record.args = {static_cast<double>(room), static_cast<double>(*count)};
        return call.Done(FT3_OK);
    });
}

uint32_t FT3_CALL FT_Create(void *arg, uint32_t flags, FT_HANDLE *handle) {
    return Guarded([&] {
        Call call("FT_Create");
        uintptr_t index = reinterpret_cast<uintptr_t>(arg);
        call.record.args = {static_cast<double>(index), static_cast<double>(flags)};
        uint32_t status;
        if (call.Faulted(&status)) return status;
        if (!handle || flags != FT3_OPEN_BY_INDEX) return call.Done(FT3_INVALID_PARAMETER);
        DeviceSlot *slot = call.bench.Device(Family::Usb3, index + 1);
        if (!slot) return call.Done(FT3_DEVICE_NOT_FOUND);
        if (slot->handle) return call.Done(FT3_DEVICE_NOT_OPENED);
        slot->handle = call.bench.AllocateHandle(Family::Usb3);
        slot->usb3 = simbench::Usb3Link();
        *handle = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(slot->handle));
        call.record.handle = slot->handle;
        return call.Done(FT3_OK);
    });
}

uint32_t FT3_CALL FT_GetDriverVersion(FT_HANDLE handle, uint32_t *version) {
    return Guarded([&] {
        Call call("FT_GetDriverVersion", handle);
        uint32_t status;
        if (!call.Enter(&status)) return status;
        if (!version) return call.Done(FT3_INVALID_PARAMETER);
        *version = kDriverVersion;
        call.record.args = {static_cast<double>(kDriverVersion)};
        return call.Done(FT3_OK);
    });
}

uint32_t FT3_CALL FT_Close(FT_HANDLE handle) {
    return Guarded([&] {
        Call call("FT_Close", handle);
        uint32_t status;
        DeviceSlot *slot = call.Enter(&status);
        if (!slot) return status;
        call.bench.Close(slot);
        return call.Done(FT3_OK);
    });
}

uint32_t FT3_CALL FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                               uint32_t *transferred, OVERLAPPED *overlapped) {
    return Guarded([&] {
        Call call("FT_WritePipe", handle);
        call.record.args = {static_cast<double>(pipe), static_cast<double>(length)};
        uint32_t status;
        DeviceSlot *slot = call.Enter(&status);
        if (!slot) return status;
        if (pipe != kPipeOut || (!buffer && length > 0)) return call.Done(FT3_INVALID_PARAMETER);
        // Nothing the commands do writes with an overlapped record; the bench does not model it.
        if (overlapped) return call.Done(FT3_NOT_SUPPORTED);
        call.record.out.assign(buffer, buffer + length);
        call.bench.AddWire(Family::Usb3, buffer, length);
        simbench::Usb3Receive(call.bench, *slot, buffer, length, Clock::now());
        if (transferred) *transferred = length;
        return call.Done(FT3_OK);
    });
}

uint32_t FT3_CALL FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                              uint32_t *transferred, OVERLAPPED *overlapped) {
    return Guarded([&] {
        Call call("FT_ReadPipe", handle);
        call.record.args = {static_cast<double>(pipe), static_cast<double>(length)};
        uint32_t status;
        if (!call.Enter(&status)) return status;
        if (pipe != kPipeIn || (!buffer && length > 0)) return call.Done(FT3_INVALID_PARAMETER);
        simbench::OverlappedState *queue = nullptr;
        if (overlapped) {
            queue = call.Overlapped(overlapped);
            if (!queue || queue->reading) return call.Done(FT3_INVALID_PARAMETER);
        }
        simbench::Tamper tamper;
        bool tampered = call.bench.TamperFor(&tamper);
        Clock::time_point now = Clock::now();
        if (queue && call.bench.settings.pendingPolls >= 0) {
            // Queued: FT_GetOverlappedResult completes it.
            queue->reading = true;
            queue->buffer = buffer;
            queue->length = length;
            queue->pollsLeft = static_cast<uint32_t>(call.bench.settings.pendingPolls);
            queue->tampered = tampered;
            queue->tamper = tamper;
            queue->deadline = Deadline(call.bench, now);
            if (transferred) *transferred = 0;
            return call.Done(FT3_IO_PENDING);
        }
        return call.Done(CompleteRead(call, buffer, length, Deadline(call.bench, now),
                                      tampered ? &tamper : nullptr, transferred));
    });
}

uint32_t FT3_CALL FT_GetOverlappedResult(FT_HANDLE handle, OVERLAPPED *overlapped,
                                         uint32_t *transferred, int32_t wait) {
    return Guarded([&] {
        Call call("FT_GetOverlappedResult", handle);
        call.record.args = {static_cast<double>(wait)};
        uint32_t status;
        if (!call.Enter(&status)) return status;
        simbench::OverlappedState *queue = call.Overlapped(overlapped);
        if (!queue || !queue->reading) return call.Done(FT3_INVALID_PARAMETER);
        if (queue->pollsLeft > 0 && !wait && !queue->aborted) {
            --queue->pollsLeft;
            return call.Done(FT3_IO_INCOMPLETE);
        }
        simbench::OverlappedState read = *queue;
        queue->reading = false;
        queue->aborted = false;
        if (read.aborted) {
            // An aborted read hands over what the device has sent by now, without waiting.
            CompleteRead(call, read.buffer, read.length, Clock::now(),
                         read.tampered ? &read.tamper : nullptr, transferred);
            return call.Done(FT3_OPERATION_ABORTED);
        }
        // The read now completes: it may wait for bytes still to come (the lock is released then,
        // so nothing may hold on to the record across it).
        status = CompleteRead(call, read.buffer, read.length, read.deadline,
                              read.tampered ? &read.tamper : nullptr, transferred);
        return call.Done(status);
    });
}

uint32_t FT3_CALL FT_InitializeOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped) {
    return Guarded([&] {
        Call call("FT_InitializeOverlapped", handle);
        uint32_t status;
        if (!call.Enter(&status)) return status;
        if (!overlapped) return call.Done(FT3_INVALID_PARAMETER);
        simbench::OverlappedState state;
        state.handle = call.record.handle;
        call.bench.overlapped[overlapped] = state;
        return call.Done(FT3_OK);
    });
}

uint32_t FT3_CALL FT_ReleaseOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped) {
    return Guarded([&] {
        Call call("FT_ReleaseOverlapped", handle);
        uint32_t status;
        if (!call.Enter(&status)) return status;
        if (!call.Overlapped(overlapped)) return call.Done(FT3_INVALID_PARAMETER);
        // A read still queued on the record is cancelled; the device keeps its data.
        call.bench.overlapped.erase(overlapped);
        return call.Done(FT3_OK);
    });
}

uint32_t FT3_CALL FT_AbortPipe(FT_HANDLE handle, uint8_t pipe) {
    return Guarded([&] {
        Call call("FT_AbortPipe", handle);
        call.record.args = {static_cast<double>(pipe)};
        uint32_t status;
        if (!call.Enter(&status)) return status;
        if (pipe != kPipeIn && pipe != kPipeOut) return call.Done(FT3_INVALID_PARAMETER);
        // Writes never stay pending on the bench; a read queued on the IN pipe ends.
        if (pipe == kPipeIn) {
            for (auto &entry : call.bench.overlapped) {
                if (entry.second.handle == call.record.handle && entry.second.reading)
                    entry.second.aborted = true;
            }
        }
        return call.Done(FT3_OK);
    });
}

}  // extern "C"
