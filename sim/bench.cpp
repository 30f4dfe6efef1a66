// The shared bench state: device lists, handles, the fault, tamper and reply tables, the
// transcript, and the receive queue of the USB 2 bridges.
#include "bench.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace simbench {

const char *FamilyName(Family family) {
    return family == Family::Usb3 ? "usb3" : "usb2";
}

bool ParseFamily(const char *text, Family *family) {
    if (std::strcmp(text, "usb3") == 0) {
        *family = Family::Usb3;
        return true;
    }
    if (std::strcmp(text, "usb2") == 0) {
        *family = Family::Usb2;
        return true;
    }
    return false;
}

// ---- ReceiveQueue ----

size_t ReceiveQueue::Segment::ArrivedBy(Clock::time_point now) const {
    if (holdPolls > 0 || now < start) return 0;
    if (!Timed()) return bytes.size();
    double elapsedNs = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count());
    // The first byte needs a byte time of its own, like every later one.
    double count = std::floor(elapsedNs * bytesPerSecond / 1e9);
    return count >= static_cast<double>(bytes.size()) ? bytes.size() : static_cast<size_t>(count);
}

void ReceiveQueue::Push(const uint8_t *bytes, size_t count, Clock::time_point start,
                        double bytesPerSecond, uint32_t holdPolls) {
    if (count == 0) return;
    Segment segment;
    segment.bytes.assign(bytes, bytes + count);
    segment.start = start;
    segment.bytesPerSecond = bytesPerSecond;
    segment.holdPolls = holdPolls;
    if (!segments_.empty()) {
        // Bytes leave the device one after another: a segment starts once the one before it is
        // through (when that one is timed at all).
        const Segment &last = segments_.back();
        Clock::time_point end = last.start;
        if (last.Timed())
            end += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                static_cast<double>(last.bytes.size()) / last.bytesPerSecond));
        segment.start = std::max(segment.start, end);
    }
    segments_.push_back(std::move(segment));
}

void ReceiveQueue::Poll() {
    for (Segment &segment : segments_)
        if (segment.holdPolls > 0) --segment.holdPolls;
}

size_t ReceiveQueue::Arrived(Clock::time_point now) const {
    size_t total = 0;
    for (const Segment &segment : segments_) {
        size_t arrived = segment.ArrivedBy(now);
        total += arrived - std::min(arrived, segment.taken);
        // Bytes keep their order: nothing behind a segment still arriving is visible.
        if (arrived < segment.bytes.size()) break;
    }
    return total;
}

size_t ReceiveQueue::Total() const {
    size_t total = 0;
    for (const Segment &segment : segments_) total += segment.bytes.size() - segment.taken;
    return total;
}

size_t ReceiveQueue::Take(uint8_t *out, size_t max, Clock::time_point now) {
    size_t delivered = 0;
    while (delivered < max && !segments_.empty()) {
        Segment &segment = segments_.front();
        size_t arrived = segment.ArrivedBy(now);
        size_t available = arrived - std::min(arrived, segment.taken);
        size_t n = std::min(available, max - delivered);
        if (out) std::memcpy(out + delivered, segment.bytes.data() + segment.taken, n);
        segment.taken += n;
        delivered += n;
        if (segment.taken == segment.bytes.size()) {
            segments_.pop_front();
            continue;
        }
        break;
    }
    return delivered;
}

bool ReceiveQueue::NextArrival(Clock::time_point *when) const {
    Clock::time_point now = Clock::now();
    for (const Segment &segment : segments_) {
        if (segment.taken == segment.bytes.size()) continue;
        if (segment.holdPolls > 0) return false;
        size_t arrived = segment.ArrivedBy(now);
        if (arrived == segment.bytes.size()) continue;  // all here: look further back
        if (!segment.Timed()) {
            *when = segment.start;
        } else {
            *when = segment.start +
                    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        static_cast<double>(arrived + 1) / segment.bytesPerSecond)) +
                    std::chrono::microseconds(1);
        }
        return true;
    }
    return false;
}

void ReceiveQueue::Clear() {
    segments_.clear();
}

// ---- Bench ----

Bench::Bench() {
    Reset();
}

void Bench::Reset() {
    settings = Settings();
    for (int f = 0; f < kFamilyCount; ++f) {
        devices_[f].clear();
        transcript_[f].clear();
        wire_[f].clear();
        nextHandle_[f] = 0;
        handleBaseSeen_[f] = 0;
    }
    issued_.clear();
    faults_.clear();
    tampers_.clear();
    replies_.clear();
    overlapped.clear();
    SetDevices(Family::Usb3, {DefaultLayout(Family::Usb3, 1)});
    SetDevices(Family::Usb2, {DefaultLayout(Family::Usb2, 1)});
    changed.notify_all();
}

std::string Bench::SetDevices(Family family, const std::vector<DeviceLayout> &layouts) {
    if (layouts.size() > kMaxDevices)
        return "a bench holds at most " + std::to_string(kMaxDevices) + " devices per family";
    for (size_t i = 0; i < layouts.size(); ++i) {
        std::string why = CheckLayout(family, layouts[i]);
        if (!why.empty()) return "device " + std::to_string(i + 1) + ": " + why;
    }
    std::vector<DeviceSlot> &slots = devices_[FamilyIndex(family)];
    // Handles of the list being replaced die with it; overlapped records on them too.
    for (DeviceSlot &slot : slots) Close(&slot);
    slots.clear();
    slots.resize(layouts.size());
    for (size_t i = 0; i < layouts.size(); ++i) {
        slots[i].layout = layouts[i];
        if (layouts[i].open) slots[i].handle = AllocateHandle(family);
    }
    changed.notify_all();
    return "";
}

DeviceSlot *Bench::Device(Family family, size_t oneBased) {
    std::vector<DeviceSlot> &slots = devices_[FamilyIndex(family)];
    if (oneBased < 1 || oneBased > slots.size()) return nullptr;
    return &slots[oneBased - 1];
}

uint64_t Bench::AllocateHandle(Family family) {
    int f = FamilyIndex(family);
    double base = family == Family::Usb3 ? settings.usb3HandleBase : settings.usb2HandleBase;
    if (base != handleBaseSeen_[f]) {
        // A new base takes effect with the next open. Doubles from 2^63 up convert exactly here
        // because the setting holds a whole number.
        handleBaseSeen_[f] = base;
        nextHandle_[f] = base >= 9223372036854775808.0
                             ? (static_cast<uint64_t>(base - 9223372036854775808.0) | (1ull << 63))
                             : static_cast<uint64_t>(base);
    }
    while (issued_.count(nextHandle_[f])) nextHandle_[f] += kHandleStep;
    uint64_t handle = nextHandle_[f];
    issued_.insert(handle);
    nextHandle_[f] += kHandleStep;
    return handle;
}

DeviceSlot *Bench::FindOpen(Family family, uint64_t handle) {
    if (handle == 0) return nullptr;
    for (DeviceSlot &slot : devices_[FamilyIndex(family)])
        if (slot.handle == handle) return &slot;
    return nullptr;
}

void Bench::Close(DeviceSlot *slot) {
    if (!slot->handle) return;
    for (auto it = overlapped.begin(); it != overlapped.end();)
        it = it->second.handle == slot->handle ? overlapped.erase(it) : std::next(it);
    slot->handle = 0;
    slot->usb3 = Usb3Link();
    changed.notify_all();
}

bool Bench::FaultFires(Family family, const char *fname, uint32_t *status) {
    bool fires = false;
    for (Fault &fault : faults_) {
        if (fault.family != family || fault.fname != fname) continue;
        ++fault.calls;
        bool due = fault.always ? fault.calls >= fault.k : fault.calls == fault.k;
        // One call returns one status: the first fault armed wins, later ones only count it.
        if (due && !fires) {
            fires = true;
            ++fault.fired;
            *status = fault.status;
        }
    }
    return fires;
}

uint64_t Bench::Fired(Family family, const std::string &fname) const {
    uint64_t fired = 0;
    for (const Fault &fault : faults_)
        if (fault.family == family && fault.fname == fname) fired += fault.fired;
    return fired;
}

void Bench::ClearFaults() {
    faults_.clear();
}

bool Bench::TamperFor(Tamper *tamper) {
    bool applies = false;
    for (auto it = tampers_.begin(); it != tampers_.end();) {
        ++it->calls;
        if (it->calls == it->k && !applies) {
            applies = true;
            *tamper = *it;
            it = tampers_.erase(it);
            continue;
        }
        ++it;
    }
    return applies;
}

bool Bench::ReplyFor(ReplyOverride *reply) {
    bool applies = false;
    for (auto it = replies_.begin(); it != replies_.end();) {
        ++it->lines;
        bool due = it->always ? it->lines >= it->k : it->lines == it->k;
        if (due && !applies) {
            applies = true;
            *reply = *it;
            if (!it->always) {
                it = replies_.erase(it);
                continue;
            }
        }
        ++it;
    }
    return applies;
}

void Bench::Record(Family family, CallRecord call) {
    std::vector<CallRecord> &transcript = transcript_[FamilyIndex(family)];
    if (!transcript.empty() && call.out.empty() && call.in.empty()) {
        CallRecord &last = transcript.back();
        if (last.out.empty() && last.in.empty() && last.fn == call.fn &&
            last.handle == call.handle && last.status == call.status && last.args == call.args) {
            ++last.repeat;
            return;
        }
    }
    transcript.push_back(std::move(call));
}

void Bench::ClearTranscript() {
    for (int f = 0; f < kFamilyCount; ++f) {
        transcript_[f].clear();
        wire_[f].clear();
    }
}

void Bench::AddWire(Family family, const uint8_t *bytes, size_t count) {
    std::vector<uint8_t> &wire = wire_[FamilyIndex(family)];
    wire.insert(wire.end(), bytes, bytes + count);
}

Bench &TheBench() {
    static Bench bench;
    return bench;
}

void WaitUntil(std::unique_lock<std::mutex> &lock, Clock::time_point deadline) {
    TheBench().changed.wait_until(lock, deadline);
}

}  // namespace simbench
