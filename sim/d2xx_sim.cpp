// Stand-in for the D2XX library: the USB 2 bridge (an FT232H-like chip in UART mode) over the
// shared bench. It exports exactly the calls of platform/d2xx_api.h, with those declarations, so
// the hip* plug-ins link to it unchanged.
//
// Every call takes the bench lock, counts itself against the fault table (a fault that fires
// returns its status and does nothing else), checks the handle (unknown or closed = status 1),
// checks its pointers (null = status 6), acts and goes into the transcript. No exception leaves.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "bench.h"
#include "d2xx_api.h"
#include "usb2_frontend.h"

using namespace simbench;

namespace {

constexpr uint32_t kDriverVersion = 0x00021228;  // 2.12.28
constexpr uint8_t kLeastLatency = 2;             // milliseconds; the chip takes 2 to 255

uint64_t HandleValue(FT_HANDLE handle) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

template <typename Body>
uint32_t Guarded(Body body) {
    try {
        return body();
    } catch (...) {
        return FT2_OTHER_ERROR;
    }
}

CallRecord NewCall(const char *fn, uint64_t handle, std::vector<double> args = {}) {
    CallRecord call;
    call.fn = fn;
    call.handle = handle;
    call.args = std::move(args);
    return call;
}

uint32_t Finish(Bench &bench, CallRecord *call, uint32_t status) {
    call->status = status;
    bench.Record(Family::Usb2, std::move(*call));
    return status;
}

// The common start of a call on a handle: the fault, then the handle. True = go on, with *slot
// set; false = the call is answered with *status and does nothing else (a fault that fires with
// status 0 reports success without acting, so *slot stays null then).
bool Enter(Bench &bench, const CallRecord &call, DeviceSlot **slot, uint32_t *status) {
    *status = FT2_OK;
    if (bench.FaultFires(Family::Usb2, call.fn.c_str(), status)) return false;
    *slot = bench.FindOpen(Family::Usb2, call.handle);
    if (!*slot) *status = FT2_INVALID_HANDLE;
    return *slot != nullptr;
}

// Both port calls make the bridge re-enumerate: it comes back in its power-on configuration with
// an empty queue (the reset count stays). The handle stays valid until it is closed, as the vendor
// asks callers to close it afterwards.
uint32_t Reenumerate(DeviceSlot *slot) {
    uint32_t resets = slot->usb2.bridge.resets;
    slot->usb2.bridge = BridgeConfig();
    slot->usb2.bridge.resets = resets;
    slot->usb2.rx.Clear();
    return FT2_OK;
}

// Rates the chip's divider can make within 3 %: a 3 MHz or a 12 MHz clock divided by n + k/8,
// n from 2 to 16383 (or exactly 1 and 1.5).
bool BaudPossible(uint32_t baud) {
    if (baud == 0) return false;
    double best = 1.0;
    for (double clock : {3e6, 12e6}) {
        double eighths = std::round(clock * 8.0 / baud);
        double candidates[] = {8, 12, std::clamp(eighths, 16.0, 131071.0)};
        for (double divisor : candidates) {
            double error = std::fabs(clock * 8.0 / divisor - baud) / baud;
            best = std::min(best, error);
        }
    }
    return best <= 0.03;
}

// A call on a handle that needs no wait: `act` runs on the open device with the transcript record
// at hand and returns the status.
template <typename Act>
uint32_t HandleCall(const char *fn, FT_HANDLE handle, std::vector<double> args, Act act) {
    return Guarded([&] {
        Bench &bench = TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        CallRecord call = NewCall(fn, HandleValue(handle), std::move(args));
        DeviceSlot *slot = nullptr;
        uint32_t status = FT2_OK;
        if (Enter(bench, call, &slot, &status)) status = act(slot, &call);
        return Finish(bench, &call, status);
    });
}

// A call on a handle that acts on the open device and hands nothing back.
template <typename Act>
uint32_t OnHandle(const char *fn, FT_HANDLE handle, std::vector<double> args, Act act) {
    return HandleCall(fn, handle, std::move(args),
                      [&](DeviceSlot *slot, CallRecord *) { return act(slot); });
}

// A call on a handle that hands one value back through `out`; the value goes into the transcript.
template <typename T, typename Get>
uint32_t Query(const char *fn, FT_HANDLE handle, T *out, Get get) {
    return HandleCall(fn, handle, {}, [&](DeviceSlot *slot, CallRecord *call) -> uint32_t {
        if (!out) return FT2_INVALID_PARAMETER;
        *out = get(slot);
        call->args.push_back(*out);
        return FT2_OK;
    });
}

}  // namespace

extern "C" {

uint32_t FT2_CALL FT_CreateDeviceInfoList(uint32_t *count) {
    return Guarded([&] {
        Bench &bench = TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        CallRecord call = NewCall("FT_CreateDeviceInfoList", 0);
        uint32_t status = FT2_OK;
        if (!bench.FaultFires(Family::Usb2, call.fn.c_str(), &status)) {
            if (!count) {
                status = FT2_INVALID_PARAMETER;
            } else {
                *count = static_cast<uint32_t>(bench.Devices(Family::Usb2).size());
                call.args.push_back(*count);
            }
        }
        return Finish(bench, &call, status);
    });
}

// Never writes more records than the count passed in; leaves the number written in it.
uint32_t FT2_CALL FT_GetDeviceInfoList(D2xxDeviceRecord *list, uint32_t *count) {
    return Guarded([&] {
        Bench &bench = TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        CallRecord call = NewCall("FT_GetDeviceInfoList", 0);
        uint32_t status = FT2_OK;
        if (bench.FaultFires(Family::Usb2, call.fn.c_str(), &status)) return Finish(bench, &call, status);
        if (!count) return Finish(bench, &call, FT2_INVALID_PARAMETER);
        call.args.push_back(*count);
        const std::vector<DeviceSlot> &slots = bench.Devices(Family::Usb2);
        size_t written = std::min<size_t>(*count, slots.size());
        if (written > 0 && !list) return Finish(bench, &call, FT2_INVALID_PARAMETER);
        for (size_t i = 0; i < written; ++i) FillDeviceRecord(slots[i], FT2_FLAGS_OPENED, &list[i]);
        *count = static_cast<uint32_t>(written);
        call.args.push_back(*count);
        return Finish(bench, &call, FT2_OK);
    });
}

uint32_t FT2_CALL FT_Open(int32_t index, FT_HANDLE *handle) {
    return Guarded([&] {
        Bench &bench = TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        CallRecord call = NewCall("FT_Open", 0, {static_cast<double>(index)});
        uint32_t status = FT2_OK;
        if (bench.FaultFires(Family::Usb2, call.fn.c_str(), &status)) return Finish(bench, &call, status);
        if (!handle) return Finish(bench, &call, FT2_INVALID_PARAMETER);
        DeviceSlot *slot = index >= 0 ? bench.Device(Family::Usb2, static_cast<size_t>(index) + 1)
                                      : nullptr;
        if (!slot) return Finish(bench, &call, FT2_DEVICE_NOT_FOUND);
        if (slot->handle) return Finish(bench, &call, FT2_DEVICE_NOT_OPENED);
        slot->handle = bench.AllocateHandle(Family::Usb2);
        // A new session starts in UART mode; the receive queue keeps what the device sent.
        slot->usb2.bridge.bitMask = 0;
        slot->usb2.bridge.bitMode = 0;
        *handle = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(slot->handle));
        call.handle = slot->handle;
        return Finish(bench, &call, FT2_OK);
    });
}

uint32_t FT2_CALL FT_GetDriverVersion(FT_HANDLE handle, uint32_t *version) {
    return Query("FT_GetDriverVersion", handle, version,
                 [](DeviceSlot *) { return kDriverVersion; });
}

uint32_t FT2_CALL FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latency) {
    return OnHandle("FT_SetLatencyTimer", handle, {static_cast<double>(latency)},
                    [&](DeviceSlot *slot) -> uint32_t {
                        if (latency < kLeastLatency) return FT2_INVALID_PARAMETER;
                        slot->usb2.bridge.latency = latency;
                        return FT2_OK;
                    });
}

uint32_t FT2_CALL FT_GetLatencyTimer(FT_HANDLE handle, uint8_t *latency) {
    return Query("FT_GetLatencyTimer", handle, latency,
                 [](DeviceSlot *slot) { return slot->usb2.bridge.latency; });
}

// A device reset purges the bridge's buffers and leaves any bit mode.
uint32_t FT2_CALL FT_ResetDevice(FT_HANDLE handle) {
    return OnHandle("FT_ResetDevice", handle, {}, [](DeviceSlot *slot) -> uint32_t {
        slot->usb2.rx.Clear();
        slot->usb2.bridge.bitMask = 0;
        slot->usb2.bridge.bitMode = 0;
        ++slot->usb2.bridge.resets;
        return FT2_OK;
    });
}

uint32_t FT2_CALL FT_CyclePort(FT_HANDLE handle) {
    return OnHandle("FT_CyclePort", handle, {}, Reenumerate);
}

uint32_t FT2_CALL FT_ResetPort(FT_HANDLE handle) {
    return OnHandle("FT_ResetPort", handle, {}, Reenumerate);
}

uint32_t FT2_CALL FT_Close(FT_HANDLE handle) {
    return OnHandle("FT_Close", handle, {}, [](DeviceSlot *slot) -> uint32_t {
        TheBench().Close(slot);
        return FT2_OK;
    });
}

uint32_t FT2_CALL FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate) {
    return OnHandle("FT_SetBaudRate", handle, {static_cast<double>(baudRate)},
                    [&](DeviceSlot *slot) -> uint32_t {
                        if (!BaudPossible(baudRate)) return FT2_INVALID_BAUD_RATE;
                        slot->usb2.bridge.baud = baudRate;
                        return FT2_OK;
                    });
}

// Word length 7 or 8, stop-bit code 0 (one) or 2 (two), parity code 0 to 4 (none, odd, even,
// mark, space).
uint32_t FT2_CALL FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t length, uint8_t stopBits,
                                            uint8_t parity) {
    return OnHandle(
        "FT_SetDataCharacteristics", handle,
        {static_cast<double>(length), static_cast<double>(stopBits), static_cast<double>(parity)},
        [&](DeviceSlot *slot) -> uint32_t {
            if ((length != 7 && length != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
                return FT2_INVALID_PARAMETER;
            slot->usb2.bridge.wordLength = length;
            slot->usb2.bridge.stopBits = stopBits;
            slot->usb2.bridge.parity = parity;
            return FT2_OK;
        });
}

uint32_t FT2_CALL FT_SetBitMode(FT_HANDLE handle, uint8_t mask, uint8_t mode) {
    return OnHandle("FT_SetBitMode", handle, {static_cast<double>(mask), static_cast<double>(mode)},
                    [&](DeviceSlot *slot) -> uint32_t {
                        slot->usb2.bridge.bitMask = mask;
                        slot->usb2.bridge.bitMode = mode;
                        return FT2_OK;
                    });
}

// The count of bytes that have arrived by now. Each poll also brings a held reply one poll
// nearer: a reply held for n polls is seen by poll n + 1.
uint32_t FT2_CALL FT_GetQueueStatus(FT_HANDLE handle, uint32_t *count) {
    return Query("FT_GetQueueStatus", handle, count, [](DeviceSlot *slot) {
        size_t arrived = slot->usb2.rx.Arrived(Clock::now());
        slot->usb2.rx.Poll();
        return static_cast<uint32_t>(std::min<size_t>(arrived, UINT32_MAX));
    });
}

// Takes up to `length` bytes; waits up to read_timeout_ms for bytes still on their way, and
// returns status 0 with what it got.
uint32_t FT2_CALL FT_Read(FT_HANDLE handle, void *buffer, uint32_t length, uint32_t *delivered) {
    return Guarded([&] {
        Bench &bench = TheBench();
        std::unique_lock<std::mutex> lock(bench.mutex);
        CallRecord call = NewCall("FT_Read", HandleValue(handle), {static_cast<double>(length)});
        DeviceSlot *slot = nullptr;
        uint32_t status = FT2_OK;
        if (!Enter(bench, call, &slot, &status)) return Finish(bench, &call, status);
        if (!delivered || (!buffer && length > 0)) return Finish(bench, &call, FT2_INVALID_PARAMETER);

        Clock::time_point deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double, std::milli>(bench.settings.readTimeoutMs));
        for (;;) {
            Clock::time_point now = Clock::now();
            Clock::time_point next;
            if (slot->usb2.rx.Arrived(now) >= length || now >= deadline ||
                !slot->usb2.rx.NextArrival(&next))
                break;
            // Wake at most once a millisecond rather than once a byte.
            WaitUntil(lock, std::min(std::max(next, now + std::chrono::milliseconds(1)), deadline));
            // The bench may have changed while the lock was released.
            slot = bench.FindOpen(Family::Usb2, call.handle);
            if (!slot) {
                *delivered = 0;
                return Finish(bench, &call, FT2_INVALID_HANDLE);
            }
        }
        uint8_t *bytes = static_cast<uint8_t *>(buffer);
        size_t taken = slot->usb2.rx.Take(bytes, length, Clock::now());
        *delivered = static_cast<uint32_t>(taken);
        call.in.assign(bytes, bytes + taken);
        return Finish(bench, &call, FT2_OK);
    });
}

// The bytes go to the device at once; it acts on every complete line among them.
uint32_t FT2_CALL FT_Write(FT_HANDLE handle, void *buffer, uint32_t length, uint32_t *written) {
    return Guarded([&] {
        Bench &bench = TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        CallRecord call = NewCall("FT_Write", HandleValue(handle), {static_cast<double>(length)});
        const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
        if (bytes) call.out.assign(bytes, bytes + length);
        DeviceSlot *slot = nullptr;
        uint32_t status = FT2_OK;
        bool acting = Enter(bench, call, &slot, &status);
        if (acting && (!written || (!bytes && length > 0))) {
            status = FT2_INVALID_PARAMETER;
            acting = false;
        }
        if (acting) {
            bench.AddWire(Family::Usb2, bytes, length);
            Usb2DeviceReceive(bench, *slot, bytes, length, Clock::now());
            *written = length;
        }
        return Finish(bench, &call, status);
    });
}

}  // extern "C"
