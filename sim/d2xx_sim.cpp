// Stand-in for the D2XX library: the USB 2 bridge (an FT232H-like chip in UART mode) over the
// shared bench. It exports exactly the calls of driver/d2xx_api.h, with those declarations, so
// the hip* plug-ins link to it unchanged.
//
// Every call runs in the bench's one call frame (RunCall in bench.h): inputs recorded (named as a
// recording names them), an armed fault answers first (any status, 0 included, and nothing else
// happens), then a running replay answers from its recording, then an unknown or closed handle
// (status 1), then null pointers (status 6), then the bridge acts. No exception leaves.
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

template <typename Describe, typename Act>
uint32_t Usb2Call(D2xxCall call, FT_HANDLE handle, Needs needs, Describe describe, Act act)
{
    return RunCall(Family::Usb2, static_cast<uint8_t>(call), HandleValue(handle), needs,
                   {FT2_INVALID_HANDLE, FT2_OTHER_ERROR, FT2_OTHER_ERROR}, describe, act);
}

// Both port calls make the bridge re-enumerate: it comes back in its power-on configuration with
// an empty queue (the reset count stays). The handle stays valid until it is closed, as the vendor
// asks callers to close it afterwards.
uint32_t Reenumerate(DeviceSlot *slot)
{
    uint32_t resets = slot->usb2.bridge.resets;
    slot->usb2.bridge = BridgeConfig();
    slot->usb2.bridge.resets = resets;
    slot->usb2.rx.Clear();
    return FT2_OK;
}

// Rates the chip's divider can make within 3 %: a 3 MHz or a 12 MHz clock divided by n + k/8,
// n from 2 to 16383 (or exactly 1 and 1.5).
bool BaudPossible(uint32_t baud)
{
    if (baud == 0)
        return false;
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

// A call on an open device that acts and hands nothing back; `args` are its scalar inputs, in
// the order of its row in the list of calls, which names them.
template <typename Act>
uint32_t OnHandle(D2xxCall call, FT_HANDLE handle, std::initializer_list<double> args, Act act)
{
    return Usb2Call(
        call, handle, Needs::Handle,
        [&](Call &c) {
            for (double arg : args)
                c.Arg(arg);
        },
        [&](Call &, DeviceSlot *slot) { return act(slot); });
}

// A call on an open device that hands one value back through `out`; the value goes into the
// transcript.
template <typename T, typename Get> uint32_t Query(D2xxCall call, FT_HANDLE handle, T *out, Get get)
{
    return Usb2Call(
        call, handle, Needs::Handle, [&](Call &c) { c.Result(out); },
        [&](Call &c, DeviceSlot *slot) -> uint32_t {
            if (!out)
                return FT2_INVALID_PARAMETER;
            *out = get(slot, c.now);
            c.record.Arg(*out);
            return FT2_OK;
        });
}

}  // namespace

extern "C" {

uint32_t FT2_CALL FT_CreateDeviceInfoList(uint32_t *count)
{
    return Usb2Call(
        D2xxCall::FT_CreateDeviceInfoList, nullptr, Needs::List,
        [&](Call &call) { call.Result(count); },
        [&](Call &call, DeviceSlot *) -> uint32_t {
            if (!count)
                return FT2_INVALID_PARAMETER;
            *count = static_cast<uint32_t>(call.bench.Devices(Family::Usb2).size());
            call.record.Arg(*count);
            return FT2_OK;
        });
}

// Never writes more records than the count passed in; leaves the number written in it.
uint32_t FT2_CALL FT_GetDeviceInfoList(D2xxDeviceRecord *list, uint32_t *count)
{
    return Usb2Call(
        D2xxCall::FT_GetDeviceInfoList, nullptr, Needs::List,
        [&](Call &call) { call.DeviceList(list, count); },
        [&](Call &call, DeviceSlot *) -> uint32_t {
            if (!count)
                return FT2_INVALID_PARAMETER;
            call.record.Arg(*count);
            const std::vector<DeviceSlot> &slots = call.bench.Devices(Family::Usb2);
            size_t written = std::min<size_t>(*count, slots.size());
            if (written > 0 && !list)
                return FT2_INVALID_PARAMETER;
            for (size_t i = 0; i < written; ++i)
                FillDeviceRecord(slots[i], FT2_FLAGS_OPENED, &list[i]);
            *count = static_cast<uint32_t>(written);
            call.record.Arg(*count);
            return FT2_OK;
        });
}

uint32_t FT2_CALL FT_Open(int32_t index, FT_HANDLE *handle)
{
    return Usb2Call(
        D2xxCall::FT_Open, nullptr, Needs::List,
        [&](Call &call) {
            call.Arg(index);
            call.Opened(handle);
        },
        [&](Call &call, DeviceSlot *) -> uint32_t {
            if (!handle)
                return FT2_INVALID_PARAMETER;
            DeviceSlot *slot = index >= 0
                                   ? call.bench.Device(Family::Usb2, static_cast<size_t>(index) + 1)
                                   : nullptr;
            if (!slot)
                return FT2_DEVICE_NOT_FOUND;
            if (slot->handle)
                return FT2_DEVICE_NOT_OPENED;
            slot->handle = call.bench.AllocateHandle(Family::Usb2);
            // A new session starts in UART mode; the receive queue keeps what the device sent.
            slot->usb2.bridge.bitMask = 0;
            slot->usb2.bridge.bitMode = 0;
            *handle = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(slot->handle));
            call.record.handle = slot->handle;
            return FT2_OK;
        });
}

uint32_t FT2_CALL FT_GetDriverVersion(FT_HANDLE handle, uint32_t *version)
{
    return Query(D2xxCall::FT_GetDriverVersion, handle, version,
                 [](DeviceSlot *, Clock::time_point) { return kDriverVersion; });
}

uint32_t FT2_CALL FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latency)
{
    return OnHandle(D2xxCall::FT_SetLatencyTimer, handle, {static_cast<double>(latency)},
                    [&](DeviceSlot *slot) -> uint32_t {
                        if (latency < kLeastLatency)
                            return FT2_INVALID_PARAMETER;
                        slot->usb2.bridge.latency = latency;
                        return FT2_OK;
                    });
}

uint32_t FT2_CALL FT_GetLatencyTimer(FT_HANDLE handle, uint8_t *latency)
{
    return Query(D2xxCall::FT_GetLatencyTimer, handle, latency,
                 [](DeviceSlot *slot, Clock::time_point) { return slot->usb2.bridge.latency; });
}

// A device reset purges the bridge's buffers and leaves any bit mode.
uint32_t FT2_CALL FT_ResetDevice(FT_HANDLE handle)
{
    return OnHandle(D2xxCall::FT_ResetDevice, handle, {}, [](DeviceSlot *slot) -> uint32_t {
        slot->usb2.rx.Clear();
        slot->usb2.bridge.bitMask = 0;
        slot->usb2.bridge.bitMode = 0;
        ++slot->usb2.bridge.resets;
        return FT2_OK;
    });
}

uint32_t FT2_CALL FT_CyclePort(FT_HANDLE handle)
{
    return OnHandle(D2xxCall::FT_CyclePort, handle, {}, Reenumerate);
}

uint32_t FT2_CALL FT_ResetPort(FT_HANDLE handle)
{
    return OnHandle(D2xxCall::FT_ResetPort, handle, {}, Reenumerate);
}

uint32_t FT2_CALL FT_Close(FT_HANDLE handle)
{
    return OnHandle(D2xxCall::FT_Close, handle, {}, [](DeviceSlot *slot) -> uint32_t {
        TheBench().Close(slot);
        return FT2_OK;
    });
}

uint32_t FT2_CALL FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate)
{
    return OnHandle(D2xxCall::FT_SetBaudRate, handle, {static_cast<double>(baudRate)},
                    [&](DeviceSlot *slot) -> uint32_t {
                        if (!BaudPossible(baudRate))
                            return FT2_INVALID_BAUD_RATE;
                        slot->usb2.bridge.baud = baudRate;
                        return FT2_OK;
                    });
}

// Word length 7 or 8, stop-bit code 0 (one) or 2 (two), parity code 0 to 4 (none, odd, even,
// mark, space).
uint32_t FT2_CALL FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t length, uint8_t stopBits,
                                            uint8_t parity)
{
    return OnHandle(
        D2xxCall::FT_SetDataCharacteristics, handle,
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

uint32_t FT2_CALL FT_SetBitMode(FT_HANDLE handle, uint8_t mask, uint8_t mode)
{
    return OnHandle(D2xxCall::FT_SetBitMode, handle,
                    {static_cast<double>(mask), static_cast<double>(mode)},
                    [&](DeviceSlot *slot) -> uint32_t {
                        slot->usb2.bridge.bitMask = mask;
                        slot->usb2.bridge.bitMode = mode;
                        return FT2_OK;
                    });
}

// The count of bytes that have arrived by now. Each poll also brings a held reply one poll
// nearer: a reply held for n polls is seen by poll n + 1.
uint32_t FT2_CALL FT_GetQueueStatus(FT_HANDLE handle, uint32_t *count)
{
    return Query(D2xxCall::FT_GetQueueStatus, handle, count,
                 [](DeviceSlot *slot, Clock::time_point now) {
                     size_t arrived = slot->usb2.rx.Arrived(now);
                     slot->usb2.rx.Poll();
                     return static_cast<uint32_t>(std::min<size_t>(arrived, UINT32_MAX));
                 });
}

// Takes up to `length` bytes straight into the caller's buffer; waits up to read_timeout_ms for
// bytes still on their way, and returns status 0 with what it got.
uint32_t FT2_CALL FT_Read(FT_HANDLE handle, void *buffer, uint32_t length, uint32_t *delivered)
{
    return Usb2Call(
        D2xxCall::FT_Read, handle, Needs::Handle,
        [&](Call &call) {
            call.Arg(length);
            call.Room(buffer, length);
            call.Result(delivered);
        },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            if (!delivered || (!buffer && length > 0))
                return FT2_INVALID_PARAMETER;
            Bench &bench = call.bench;
            Tamper tamper;
            bool tampered = bench.TamperFor(Family::Usb2, &tamper);
            Clock::time_point deadline =
                call.now +
                std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double, std::milli>(bench.settings.readTimeoutMs));
            Clock::time_point now = call.now;
            for (bool first = true;; first = false) {
                if (!first)
                    now = Clock::now();
                Clock::time_point next;
                if (slot->usb2.rx.Arrived(now) >= length || now >= deadline ||
                    !slot->usb2.rx.NextArrival(now, &next))
                    break;
                // Wake at most once a millisecond rather than once a byte.
                WaitUntil(call.lock,
                          std::min(std::max(next, now + std::chrono::milliseconds(1)), deadline));
                // The bench may have changed while the lock was released.
                slot = bench.FindOpen(Family::Usb2, call.record.handle);
                if (!slot) {
                    *delivered = 0;
                    return FT2_INVALID_HANDLE;
                }
            }
            uint8_t *bytes = static_cast<uint8_t *>(buffer);
            // A cut read takes its bytes from the queue like any other, but hands over only the
            // first ones: the rest are lost on the way.
            uint32_t keep = tampered && tamper.truncate ? std::min(length, tamper.bytes) : length;
            size_t taken =
                slot->usb2.rx.Take(bytes, keep, now, slot->model.Table(), slot->usb2.spare);
            if (taken == keep && keep < length)
                slot->usb2.rx.Take(nullptr, length - keep, now, slot->model.Table(),
                                   slot->usb2.spare);
            if (tampered && !tamper.truncate)
                ApplyXor(tamper, bytes, taken);
            *delivered = static_cast<uint32_t>(taken);
            call.In(bytes, *delivered);
            return FT2_OK;
        });
}

// The bytes go to the device at once; it acts on every complete line among them.
uint32_t FT2_CALL FT_Write(FT_HANDLE handle, void *buffer, uint32_t length, uint32_t *written)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
    return Usb2Call(
        D2xxCall::FT_Write, handle, Needs::Handle,
        [&](Call &call) {
            call.Arg(length);
            call.Out(bytes, length);
            call.Result(written);
        },
        [&](Call &call, DeviceSlot *slot) -> uint32_t {
            if (!written || (!bytes && length > 0))
                return FT2_INVALID_PARAMETER;
            // A short write (the driver's write time-out ran out) hands the device only the
            // first bytes; the transcript keeps what the caller handed over, the wire what went.
            Tamper tamper;
            uint32_t taken = length;
            if (call.bench.WriteTamperFor(Family::Usb2, &tamper))
                taken = std::min(length, tamper.bytes);
            call.record.wired = true;
            call.record.outWired = taken;
            Usb2DeviceReceive(call.bench, *slot, bytes, taken, call.now);
            *written = taken;
            return FT2_OK;
        });
}

}  // extern "C"
