// The shared bench state: device lists, handles, the fault, tamper and reply tables, the
// transcript rings, and the receive queue of the USB 2 bridges.
#include "bench.h"

#include "replay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace simbench {

namespace {

// Each table keeps only the names of its driver's call list, in list order, so a call's number is
// its index here. Reordering a list renumbers its calls.
#define SIMBENCH_CALL_NAME(name, args, results) #name,
const char *const kD3xxCalls[] = {DRIVER_D3XX_CALLS(SIMBENCH_CALL_NAME)};
const char *const kD2xxCalls[] = {DRIVER_D2XX_CALLS(SIMBENCH_CALL_NAME)};
#undef SIMBENCH_CALL_NAME

// Room reserved up front, so that the calls of a session never allocate.
constexpr size_t kReservedSegments = 256;
// These sizes are reservations, not limits: a vector that outgrows its room simply reallocates.
constexpr size_t kReservedLiteralBytes = 16384;
constexpr size_t kReservedHandles = 4096;

}  // namespace

const char *FamilyName(Family family) { return family == Family::Usb3 ? "usb3" : "usb2"; }

// The match is exact and case-sensitive; on failure *family keeps its old value.
bool ParseFamily(const char *text, Family *family)
{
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

size_t CallCount(Family family)
{
    return family == Family::Usb3 ? std::size(kD3xxCalls) : std::size(kD2xxCalls);
}

const char *CallName(Family family, uint8_t call)
{
    // CallNumber relies on this check too, since it walks the tables through CallName.
    if (call >= CallCount(family))
        return "?";
    return family == Family::Usb3 ? kD3xxCalls[call] : kD2xxCalls[call];
}

int CallNumber(Family family, const char *name)
{
    for (size_t i = 0; i < CallCount(family); ++i)
        if (std::strcmp(CallName(family, static_cast<uint8_t>(i)), name) == 0)
            return static_cast<int>(i);
    return -1;
}

// The mask is applied low byte first to the 16-bit word at index `word`. Word 3 with mask 0x0180
// flips 0x80 in byte 6 and 0x01 in byte 7; with a count of 7 only byte 6 changes, and a word past
// the end changes nothing.
void ApplyXor(const Tamper &tamper, uint8_t *bytes, size_t count)
{
    size_t at = 2 * size_t{tamper.word};
    if (at < count)
        bytes[at] ^= static_cast<uint8_t>(tamper.mask & 0xFF);
    if (at + 1 < count)
        bytes[at + 1] ^= static_cast<uint8_t>(tamper.mask >> 8);
}

// ---- ReceiveQueue ----

ReceiveQueue::ReceiveQueue()
{
    segments_.reserve(kReservedSegments);
    literal_.reserve(kReservedLiteralBytes);
}

// How many bytes of the segment are here at `now`, whether taken or not. A held segment shows
// nothing, an untimed one arrives whole at its start, and a timed one grows with the elapsed time:
// at 1,000,000 bytes per second, 2500 ns give floor(2.5) = 2 bytes, capped at the size.
size_t ReceiveQueue::Segment::ArrivedBy(Clock::time_point now) const
{
    if (holdPolls > 0 || now < start)
        return 0;
    if (!Timed())
        return size;
    double elapsedNs = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count());
    // The first byte needs a byte time of its own, like every later one.
    double count = std::floor(elapsedNs * bytesPerSecond / 1e9);
    return count >= static_cast<double>(size) ? size : static_cast<size_t>(count);
}

void ReceiveQueue::Append(Segment segment)
{
    if (segment.size == 0)
        return;
    // Only unread segments push the start back. If the last one holds 1000 bytes at 1,000,000 per
    // second from time 0, a segment asked to start at 0.4 ms starts at 1 ms instead.
    if (first_ < segments_.size()) {
        // Bytes leave the device one after another: a segment starts once the one before it is
        // through (when that one is timed at all).
        const Segment &last = segments_.back();
        Clock::time_point end = last.start;
        if (last.Timed())
            end += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                static_cast<double>(last.size) / last.bytesPerSecond));
        segment.start = std::max(segment.start, end);
    }
    // Only segment records move here. The bytes in literal_ stay where they are, so the firstByte
    // offsets of the remaining segments still hold.
    if (segments_.size() == segments_.capacity() && first_ > 0) {
        // Reuse the room of the segments already read before growing.
        segments_.erase(segments_.begin(), segments_.begin() + static_cast<std::ptrdiff_t>(first_));
        first_ = 0;
    }
    segments_.push_back(segment);
}

void ReceiveQueue::Push(const uint8_t *bytes, size_t count, Clock::time_point start,
                        double bytesPerSecond, uint32_t holdPolls)
{
    if (count == 0)
        return;
    Segment segment;
    segment.kind = Kind::Literal;
    // An offset rather than a pointer, because literal_ may move when it grows. The bytes are
    // copied, so the caller's buffer is free again on return.
    segment.firstByte = literal_.size();
    literal_.insert(literal_.end(), bytes, bytes + count);
    segment.size = count;
    segment.start = start;
    segment.bytesPerSecond = bytesPerSecond;
    segment.holdPolls = holdPolls;
    Append(segment);
}

// Stores only the setup and the length; Take produces the bytes when they are read, so a long
// acquisition needs no room in literal_.
void ReceiveQueue::PushPattern(uint32_t setup, size_t count, Clock::time_point start,
                               double bytesPerSecond)
{
    Segment segment;
    segment.kind = Kind::Pattern;
    segment.setup = setup;
    segment.size = count;
    segment.start = start;
    segment.bytesPerSecond = bytesPerSecond;
    Append(segment);
}

void ReceiveQueue::PushBlock(uint16_t p0, uint16_t p3, uint16_t first, size_t count,
                             Clock::time_point start, double bytesPerSecond)
{
    Segment segment;
    segment.kind = Kind::Block;
    segment.p0 = p0;
    segment.p3 = p3;
    // `first` counts 16-bit words and firstByte counts bytes: first 300 starts at byte 600 of the
    // block's table.
    segment.firstByte = 2 * uint64_t{first};
    segment.size = count;
    segment.start = start;
    segment.bytesPerSecond = bytesPerSecond;
    Append(segment);
}

// Holds of all unread segments count down together, not one after another: with holds of 2 and 3,
// the first segment is released by the second poll and the next by the third.
void ReceiveQueue::Poll()
{
    for (size_t i = first_; i < segments_.size(); ++i)
        if (segments_[i].holdPolls > 0)
            --segments_[i].holdPolls;
}

size_t ReceiveQueue::Arrived(Clock::time_point now) const
{
    size_t total = 0;
    for (size_t i = first_; i < segments_.size(); ++i) {
        const Segment &segment = segments_[i];
        size_t arrived = segment.ArrivedBy(now);
        // A `now` earlier than the one of a previous Take can give fewer arrived bytes than were
        // taken; the min turns that into 0 instead of a wrapped size_t.
        total += arrived - std::min(arrived, segment.taken);
        // Bytes keep their order: nothing behind a segment still arriving is visible.
        if (arrived < segment.size)
            break;
    }
    return total;
}

// Unread bytes regardless of time and holds, so this can exceed what Arrived reports.
size_t ReceiveQueue::Total() const
{
    size_t total = 0;
    for (size_t i = first_; i < segments_.size(); ++i)
        total += segments_[i].size - segments_[i].taken;
    return total;
}

// Moves up to `max` arrived bytes to `out`, oldest first, and returns how many. With max 100 and
// 60 bytes left in a fully arrived front segment, it takes those 60 and then up to 40 from the
// next. A null `out` discards the bytes but still consumes and counts them.
size_t ReceiveQueue::Take(uint8_t *out, size_t max, Clock::time_point now, const WaveTable &armed,
                          WaveTable &spare)
{
    size_t delivered = 0;
    while (delivered < max && first_ < segments_.size()) {
        Segment &segment = segments_[first_];
        size_t arrived = segment.ArrivedBy(now);
        size_t available = arrived - std::min(arrived, segment.taken);
        size_t n = std::min(available, max - delivered);
        if (out && n) {
            switch (segment.kind) {
            case Kind::Literal:
                std::memcpy(out + delivered, literal_.data() + segment.firstByte + segment.taken,
                            n);
                break;
            case Kind::Pattern: {
                const WaveTable *table = &armed;
                // The armed table is const and used as it is when it already holds this pattern;
                // otherwise the waveform is built in `spare`, so a read of older data leaves the
                // armed one untouched.
                if (!armed.IsPattern(segment.setup)) {
                    spare.Pattern(segment.setup);
                    table = &spare;
                }
                table->Bytes(segment.taken, n, out + delivered);
                break;
            }
            case Kind::Block: {
                const WaveTable *table = &armed;
                if (!armed.IsBlock(segment.p0, segment.p3)) {
                    spare.Block(segment.p0, segment.p3);
                    table = &spare;
                }
                table->Bytes(segment.firstByte + segment.taken, n, out + delivered);
                break;
            }
            }
        }
        segment.taken += n;
        delivered += n;
        // Only a segment read to its end gives way to the next. Otherwise `max` is reached or the
        // front segment is still arriving, and going on would deliver bytes out of order.
        if (segment.taken == segment.size) {
            ++first_;
            continue;
        }
        break;
    }
    // literal_ is released only here, when nothing unread refers to it; until then it keeps
    // growing with every Push.
    if (first_ == segments_.size())
        Clear();
    return delivered;
}

// Finds when the next byte not yet here will come, so that a reader can sleep until then. Returns
// false, leaving *when alone, if everything has arrived or a hold stands in the way.
bool ReceiveQueue::NextArrival(Clock::time_point now, Clock::time_point *when) const
{
    for (size_t i = first_; i < segments_.size(); ++i) {
        const Segment &segment = segments_[i];
        if (segment.taken == segment.size)
            continue;
        // A hold ends by Poll and not by the clock, so no time can be named for it or for anything
        // behind it.
        if (segment.holdPolls > 0)
            return false;
        size_t arrived = segment.ArrivedBy(now);
        if (arrived == segment.size)
            continue;  // all here: look further back
        // For a timed segment this is the moment byte arrived + 1 is complete, plus 1 us so that
        // rounding down cannot wake the reader one byte short. At 1,000,000 bytes per second with
        // 2 bytes here, that is 3 + 1 = 4 us after the start.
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

void ReceiveQueue::Clear()
{
    segments_.clear();
    first_ = 0;
    literal_.clear();
}

// ---- Transcript ----

void Transcript::Configure(size_t records, size_t bytes)
{
    // At least one record, because Add takes indexes modulo the ring's size.
    records_.assign(std::max<size_t>(records, 1), CallRecord());
    // Left uninitialised: pages the ring never reaches are never touched.
    bytes_.reset(bytes ? new uint8_t[bytes] : nullptr);
    byteCapacity_ = bytes;
    Clear();
}

void Transcript::Clear()
{
    // Only the positions are reset; both rings keep their memory.
    first_ = 0;
    count_ = 0;
    dropped_ = 0;
    written_ = 0;
}

uint64_t Transcript::Keep(const uint8_t *bytes, uint32_t length, uint32_t *kept)
{
    *kept = static_cast<uint32_t>(std::min<size_t>({length, byteCapacity_, payloadLimit_}));
    // Also covers a byte ring of capacity 0, which would otherwise divide by zero in the modulo
    // below.
    if (!bytes || *kept == 0) {
        *kept = 0;
        return written_;
    }
    // A payload never wraps: one that does not fit before the end of the ring starts at its
    // beginning, so every kept payload is one run of bytes.
    size_t at = static_cast<size_t>(written_ % byteCapacity_);
    // written_ counts positions since the last Clear and never wraps; the modulo gives the place.
    // With capacity 100, written_ at 90 and 20 bytes to keep, the 10 places at the end are
    // skipped: the payload gets position 100, lands at offset 0, and written_ becomes 120.
    if (at + *kept > byteCapacity_)
        written_ += byteCapacity_ - at;
    uint64_t start = written_;
    std::memcpy(bytes_.get() + written_ % byteCapacity_, bytes, *kept);
    written_ += *kept;
    return start;
}

void Transcript::Add(const CallRecord &record, const uint8_t *out, const uint8_t *in)
{
    // A full ring gives up its oldest record. With 4 slots, first_ 0 and count_ 4, first_ becomes
    // 1 and count_ 3, so the new record goes to slot (1 + 3) % 4 = 0, the one just freed.
    if (count_ == records_.size()) {
        first_ = (first_ + 1) % records_.size();
        --count_;
        ++dropped_;
    }
    CallRecord &kept = records_[(first_ + count_) % records_.size()];
    kept = record;
    kept.outAt = Keep(out, record.outLength, &kept.outKept);
    kept.inAt = Keep(in, record.inLength, &kept.inKept);
    ++count_;
}

const uint8_t *Transcript::Bytes(uint64_t at, uint32_t kept) const
{
    if (kept == 0)
        return nullptr;
    // Payloads are overwritten independently of their records, so a record can outlive its bytes.
    // With capacity 100 and written_ at 120, a payload at position 10 is gone and null is
    // returned, while one at 100 is read from offset 0. The first test keeps the subtraction from
    // wrapping.
    if (written_ > byteCapacity_ && at < written_ - byteCapacity_)
        return nullptr;
    return bytes_.get() + at % byteCapacity_;
}

// ---- Bench ----

Bench::Bench() { Reset(); }

void Bench::Reset()
{
    settings = Settings();
    epoch_ = Clock::now();
    for (int f = 0; f < kFamilyCount; ++f) {
        devices_[f].clear();
        nextHandle_[f] = 0;
        handleBaseSeen_[f] = 0;
    }
    issued_.clear();
    issued_.reserve(kReservedHandles);
    faults_.clear();
    tampers_.clear();
    unplugs_.clear();
    replies_.clear();
    for (OverlappedState &state : overlapped_)
        state = OverlappedState();
    ConfigureTranscripts();
    ClearTranscript();
    SetDevices(Family::Usb3, {DefaultLayout(Family::Usb3, 1)});
    SetDevices(Family::Usb2, {DefaultLayout(Family::Usb2, 1)});
    EndReplays();  // replay hook: a reset ends every replay
    changed.notify_all();
}

std::string Bench::Set(const std::string &name, double value)
{
    std::string why = SetSetting(&settings, name, value);
    ConfigureTranscripts();
    if (why.empty() && name == "fill_rate") {
        Clock::time_point now = Clock::now();
        for (auto &family : devices_)
            for (DeviceSlot &slot : family)
                slot.model.SetFillRate(settings.fillRate, now);
    }
    changed.notify_all();
    return why;
}

void Bench::ConfigureTranscripts()
{
    size_t records = static_cast<size_t>(settings.transcriptRecords);
    size_t bytes = static_cast<size_t>(settings.transcriptBytes);
    for (Transcript &transcript : transcript_)
        transcript.LimitPayload(static_cast<size_t>(settings.payloadBytes));
    // Configure empties a ring, so it runs only when a size really changes; the payload limit
    // above takes effect without losing records.
    if (records == transcriptRecords_ && bytes == transcriptBytes_)
        return;
    for (Transcript &transcript : transcript_)
        transcript.Configure(records, bytes);
    transcriptRecords_ = records;
    transcriptBytes_ = bytes;
}

std::string Bench::SetDevices(Family family, const std::vector<DeviceLayout> &layouts)
{
    if (layouts.size() > kMaxDevices)
        return "a bench holds at most " + std::to_string(kMaxDevices) + " devices per family";
    // Every layout is checked before anything is touched, so a refused list leaves the current
    // devices and their handles in place. The result is the reason, or an empty string on success.
    for (size_t i = 0; i < layouts.size(); ++i) {
        std::string why = CheckLayout(family, layouts[i]);
        if (!why.empty())
            return "device " + std::to_string(i + 1) + ": " + why;
    }
    std::vector<DeviceSlot> &slots = devices_[FamilyIndex(family)];
    // Handles of the list being replaced die with it; overlapped records on them too.
    for (DeviceSlot &slot : slots)
        Close(&slot);
    slots.clear();
    slots.resize(layouts.size());
    for (size_t i = 0; i < layouts.size(); ++i) {
        slots[i].layout = layouts[i];
        if (layouts[i].open)
            slots[i].handle = AllocateHandle(family);
    }
    changed.notify_all();
    return "";
}

// The pointer goes into the family's vector and is valid only until SetDevices or Reset replaces
// the list. Number 0 and numbers past the end give null.
DeviceSlot *Bench::Device(Family family, size_t oneBased)
{
    std::vector<DeviceSlot> &slots = devices_[FamilyIndex(family)];
    if (oneBased < 1 || oneBased > slots.size())
        return nullptr;
    return &slots[oneBased - 1];
}

uint64_t Bench::AllocateHandle(Family family)
{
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
    // A driver that hands a closed handle's value out again (reuse_handles) skips only the
    // handles open now, starting again from the base.
    const bool reuse = settings.reuseHandles != 0;
    if (reuse)
        nextHandle_[f] = base >= 9223372036854775808.0
                             ? (static_cast<uint64_t>(base - 9223372036854775808.0) | (1ull << 63))
                             : static_cast<uint64_t>(base);
    auto issued = [&](uint64_t handle) {
        if (reuse)
            return FindOpen(Family::Usb3, handle) != nullptr ||
                   FindOpen(Family::Usb2, handle) != nullptr;
        return std::find(issued_.begin(), issued_.end(), handle) != issued_.end();
    };
    while (issued(nextHandle_[f]))
        nextHandle_[f] += kHandleStep;
    uint64_t handle = nextHandle_[f];
    issued_.push_back(handle);
    nextHandle_[f] += kHandleStep;
    return handle;
}

DeviceSlot *Bench::FindOpen(Family family, uint64_t handle)
{
    // Closed slots hold handle 0, so without this test a zero handle would match the first closed
    // device.
    if (handle == 0)
        return nullptr;
    for (DeviceSlot &slot : devices_[FamilyIndex(family)])
        if (slot.handle == handle)
            return &slot;
    return nullptr;
}

void Bench::Close(DeviceSlot *slot)
{
    if (!slot->handle)
        return;
    // Must run before the handle is zeroed, since the records are matched by it. The handle alone
    // is enough because no two families share one.
    for (OverlappedState &state : overlapped_)
        if (state.record && state.handle == slot->handle)
            state = OverlappedState();
    slot->handle = 0;
    slot->usb3.Drop();
    slot->usb3.source = PipeSource::Answer;
    slot->model.PostRead(0, Clock::now());
    changed.notify_all();
}

bool Bench::FaultFires(Family family, uint8_t call, uint32_t *status)
{
    bool fires = false;
    for (Fault &fault : faults_) {
        if (fault.family != family || fault.call != call)
            continue;
        // Every matching fault counts the call, even when another one supplies the status. With k
        // = 3, a one-time fault is due on the third call only, and an `always` fault on the third
        // and each later one.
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

// Sums the faults still in the table, so ClearFaults also discards these counts.
uint64_t Bench::Fired(Family family, uint8_t call) const
{
    uint64_t fired = 0;
    for (const Fault &fault : faults_)
        if (fault.family == family && fault.call == call)
            fired += fault.fired;
    return fired;
}

void Bench::ClearFaults() { faults_.clear(); }

bool Bench::TamperFor(Family family, Tamper *tamper) { return TakeTamper(family, false, tamper); }

bool Bench::WriteTamperFor(Family family, Tamper *tamper)
{
    return TakeTamper(family, true, tamper);
}

bool Bench::TakeTamper(Family family, bool write, Tamper *tamper)
{
    bool applies = false;
    for (auto it = tampers_.begin(); it != tampers_.end();) {
        if (it->family != family || it->write != write) {
            ++it;
            continue;
        }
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

bool Bench::Unplug(Family family, size_t oneBased)
{
    std::vector<DeviceSlot> &slots = devices_[FamilyIndex(family)];
    if (oneBased < 1 || oneBased > slots.size())
        return false;
    Close(&slots[oneBased - 1]);
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(oneBased - 1));
    changed.notify_all();
    return true;
}

void Bench::RunScheduledUnplugs(Family family, uint8_t call)
{
    for (auto it = unplugs_.begin(); it != unplugs_.end();) {
        if (it->family != family || it->call != call || ++it->calls < it->k) {
            ++it;
            continue;
        }
        Unplug(family, it->device);
        it = unplugs_.erase(it);
    }
}

bool Bench::ReplyFor(const ReplyOverride **reply)
{
    bool applies = false;
    for (auto it = replies_.begin(); it != replies_.end();) {
        ++it->lines;
        bool due = it->always ? it->lines >= it->k : it->lines == it->k;
        // After one reply applies, nothing more is erased in this pass, so a pointer to an
        // `always` entry stays valid until the table next changes.
        if (due && !applies) {
            applies = true;
            if (!it->always) {
                // Kept until the next reply asks: the caller copies the bytes at once.
                static thread_local ReplyOverride spent;
                spent.silent = it->silent;
                // The swap hands the bytes over without copying, before the entry is erased.
                spent.bytes.swap(it->bytes);
                *reply = &spent;
                it = replies_.erase(it);
                continue;
            }
            *reply = &*it;
        }
        ++it;
    }
    return applies;
}

void Bench::Record(Family family, const CallRecord &call, const uint8_t *out, const uint8_t *in)
{
    Transcript &transcript = transcript_[FamilyIndex(family)];
    // Identical calls in a row without payload, such as status polls, fold into one record: 50 of
    // them take one slot, with `repeat` raised 49 times. This keeps polling from pushing older
    // records out of the ring.
    if (transcript.Size() > 0 && call.outLength == 0 && call.inLength == 0) {
        CallRecord &last = transcript.Last();
        if (last.outLength == 0 && last.inLength == 0 && last.call == call.call &&
            last.handle == call.handle && last.status == call.status &&
            last.argCount == call.argCount &&
            std::equal(last.args, last.args + last.argCount, call.args)) {
            ++last.repeat;
            return;
        }
    }
    transcript.Add(call, out, in);
}

void Bench::ClearTranscript()
{
    for (Transcript &transcript : transcript_)
        transcript.Clear();
}

std::vector<uint8_t> Bench::Wire(Family family) const
{
    const Transcript &transcript = TranscriptOf(family);
    std::vector<uint8_t> wire;
    for (size_t i = 0; i < transcript.Size(); ++i) {
        const CallRecord &record = transcript.At(i);
        if (!record.wired)
            continue;
        const uint8_t *bytes = transcript.Bytes(record.outAt, record.outKept);
        if (bytes)
            wire.insert(wire.end(), bytes, bytes + std::min(record.outKept, record.outWired));
    }
    return wire;
}

// Counted from the last Reset; a moment before it gives a negative number.
int64_t Bench::Microseconds(Clock::time_point when) const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(when - epoch_).count();
}

OverlappedState *Bench::FindOverlapped(const void *record, uint64_t handle)
{
    // Free entries have a null record, so a null argument must not reach the comparison.
    if (!record)
        return nullptr;
    for (OverlappedState &state : overlapped_)
        if (state.record == record && state.handle == handle)
            return &state;
    return nullptr;
}

OverlappedState *Bench::NewOverlapped(const void *record)
{
    OverlappedState *free = nullptr;
    for (OverlappedState &state : overlapped_) {
        if (state.record == record)
            return &state;  // initialised again: starts afresh
        // The search goes on after a free entry is found, because the same record may sit further
        // back and must not occupy two entries. Null means that all are in use.
        if (!state.record && !free)
            free = &state;
    }
    return free;
}

Bench &TheBench()
{
    // Built on first use, with initialisation that is safe between threads.
    static Bench bench;
    return bench;
}

void WaitUntil(std::unique_lock<std::mutex> &lock, Clock::time_point deadline)
{
    // The caller must hold `lock`. It is released during the wait, so the bench may change
    // meanwhile, and any notification or a spurious wake-up can end the wait before the deadline:
    // check the condition again afterwards.
    TheBench().changed.wait_until(lock, deadline);
}

}  // namespace simbench
