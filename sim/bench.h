// The shared state of the simulated bench: both families' device lists and the live state of each
// device (handle, device model, link state), the settings, the fault table, the tamper and reply
// queues and the transcript. One instance lives in libsimbench, shared by both stand-in driver
// libraries and the control plug-in; one mutex guards all of it.
//
// Every stand-in call of both families runs in one frame (RunCall below): take the lock, describe
// the call (its inputs), let an armed fault answer it (any status, 0 included: a faulted call does
// nothing else), let a running replay answer it from a recording (replay.h), check the handle
// (unknown or closed = status 1), act, record the call in the transcript. Nothing on that path
// allocates: records have a fixed size and live in a ring, bulk bytes go straight between the
// device model and the caller's buffer, and a call's payload is copied once into a byte ring of
// fixed size.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_model.h"
#include "driver_calls.h"

namespace simbench {

using driver::D2xxCall;
using driver::D3xxCall;

enum class Family { Usb3 = 0, Usb2 = 1 };
constexpr int kFamilyCount = 2;
inline int FamilyIndex(Family family) { return static_cast<int>(family); }
const char *FamilyName(Family family);
bool ParseFamily(const char *text, Family *family);

// The driver calls of a family's stand-in (driver_calls.h): names by number and back.
size_t CallCount(Family family);
const char *CallName(Family family, uint8_t call);
int CallNumber(Family family, const char *name);  // -1 = not a call of that family
inline bool IsDriverCall(Family family, const std::string &name)
{
    return CallNumber(family, name.c_str()) >= 0;
}

constexpr size_t kMaxDevices = 32;
constexpr size_t kUsb3DescriptionBytes = 32;
constexpr size_t kUsb2DescriptionBytes = 64;
constexpr size_t kSerialNumberBytes = 16;
constexpr uint64_t kHandleStep = 4096;

// ---- Settings (CONTROL.md lists names, defaults and meanings) ----
struct Settings {
    double fillRate = 1e6;
    double levelCap = -1;
    double extraEntries = 0;
    double checksumError = 0;
    double blockAck = 0xCCCC;
    double shortBlock = 0;
    double pendingPolls = 0;
    double pipeTimeoutMs = 1000;
    double replyDelayPolls = 0;
    double byteRate = 0;
    double fastByteRate = 8e6;
    double readTimeoutMs = 500;
    double usb3HandleBase = 0x7F3A00001000;
    double usb2HandleBase = 0x7F2B00001000;
    double transcriptRecords = 65536;
    double transcriptBytes = 16777216;
    double payloadBytes = 65536;
    double reuseHandles = 0;

    AcquisitionSettings Acquisition() const;
    // What a bulk transfer of `bytes` bytes still carries once the device withholds short_block.
    size_t AfterShortBlock(size_t bytes) const;
};

// Returns an empty text when the setting was taken, else why it was refused.
std::string SetSetting(Settings *settings, const std::string &name, double value);
bool GetSetting(const Settings &settings, const std::string &name, double *value);

// ---- Device layout: one device-list entry as configured ----
struct DeviceLayout {
    std::string description;  // bytes as given; may fill the field with no terminating zero
    std::string serialNumber;
    uint32_t flags = 0;  // without the opened bit
    uint32_t type = 0;
    uint32_t id = 0;
    uint32_t locId = 0;
    bool open = false;  // starts open under a handle of its own
};
DeviceLayout DefaultLayout(Family family, size_t k);  // k is the 1-based list position
// Empty when the layout is sound, else the reason it is refused.
std::string CheckLayout(Family family, const DeviceLayout &layout);

// ---- USB 3 link state of one device: what the IN pipe delivers next ----
enum class PipeSource {
    Answer,  // only the bytes in `pending` (register answers, the block acknowledge)
    Fifo,    // after a FIFO read request: entries taken from the FIFO head
    Stream,  // after a stream request: entries as the acquisition makes them
};
struct Usb3Link {
    // Answer bytes not yet read, and the rest of an entry a read ended inside. Answers beyond
    // this room (more than 512 frames in one transfer) are dropped.
    static constexpr size_t kPendingBytes = 4096;
    uint8_t pending[kPendingBytes];
    size_t pendingAt = 0;
    size_t pendingEnd = 0;
    PipeSource source = PipeSource::Answer;
    // What the device has sent of FIFO and stream transfers, and the CPU time (of the threads
    // that called the driver) the bench spent making those entries and moving them into the
    // reads' buffers, so that a benchmark can tell the simulated device's cost from the host's.
    uint64_t sentEntries = 0;
    double sentSeconds = 0;
    size_t Pending() const { return pendingEnd - pendingAt; }
    void Drop() { pendingAt = pendingEnd = 0; }
};

// ---- USB 2 link state of one device ----

// The bridge's receive queue: bytes with the moment each one arrives. A segment is either bytes
// kept as they are (replies, stale bytes) or a run of the device's raw words, made from a wave
// table only when the host reads them. A segment may also be held back until the host has polled
// the queue a number of times (a device slow to answer).
class ReceiveQueue {
public:
    ReceiveQueue();
    // Appends `count` bytes that arrive one after another at `bytesPerSecond` (<= 0 or Inf = all
    // at once), the first one at `start` or when the bytes queued before it have arrived,
    // whichever is later; none of them becomes visible before `holdPolls` polls.
    void Push(const uint8_t *bytes, size_t count, Clock::time_point start, double bytesPerSecond,
              uint32_t holdPolls = 0);
    // Appends `count` bytes of raw words: the pattern of `setup` from word 0, or the block trace
    // of (p0, p3) from position `first`.
    void PushPattern(uint32_t setup, size_t count, Clock::time_point start, double bytesPerSecond);
    void PushBlock(uint16_t p0, uint16_t p3, uint16_t first, size_t count, Clock::time_point start,
                   double bytesPerSecond);
    // One FT_GetQueueStatus poll: counts down the hold of every held segment.
    void Poll();
    size_t Arrived(Clock::time_point now) const;  // bytes the host can read now
    size_t Total() const;                         // arrived or still on their way
    // Takes up to `max` arrived bytes into `out` (null: dropped). Raw words come from `armed`
    // (the device's table of its last acquisition) when it is theirs, else from `spare`, which is
    // rebuilt for them (bytes of an earlier acquisition still in the queue).
    size_t Take(uint8_t *out, size_t max, Clock::time_point now, const WaveTable &armed,
                WaveTable &spare);
    // When the next byte not yet arrived at `now` will arrive; false when none is on its way or
    // the next one waits for polls.
    bool NextArrival(Clock::time_point now, Clock::time_point *when) const;
    void Clear();

private:
    enum class Kind : uint8_t { Literal, Pattern, Block };
    struct Segment {
        Kind kind = Kind::Literal;
        uint32_t setup = 0;
        uint16_t p0 = 0, p3 = 0;
        uint64_t firstByte = 0;  // literal: offset in literal_; raw: first byte of the words
        size_t size = 0;
        size_t taken = 0;
        Clock::time_point start{};
        double bytesPerSecond = 0;
        uint32_t holdPolls = 0;
        size_t ArrivedBy(Clock::time_point now) const;  // counted from the segment's start
        // True when the bytes come one byte time after another, false when all at once.
        bool Timed() const { return bytesPerSecond > 0 && !std::isinf(bytesPerSecond); }
    };
    void Append(Segment segment);

    std::vector<Segment> segments_;  // from first_ on; reserved, so pushing does not allocate
    size_t first_ = 0;
    std::vector<uint8_t> literal_;  // bytes of the literal segments, reserved likewise
};

struct BridgeConfig {
    uint8_t latency = 16;
    uint32_t baud = 9600;
    uint8_t wordLength = 8;
    uint8_t stopBits = 0;
    uint8_t parity = 0;
    uint8_t bitMask = 0;
    uint8_t bitMode = 0;
    uint32_t resets = 0;
};

struct Usb2Link {
    ReceiveQueue rx;
    WaveTable spare;  // makes raw words of an earlier acquisition still in the queue
    BridgeConfig bridge;
    uint8_t line[9] = {};  // bytes of a line not yet complete (one past a line's body at most)
    size_t lineLength = 0;
    uint16_t blockParameters[4] = {0, 0, 0, 0};  // set one line at a time, used by Y003
};

// ---- One device of a family ----
struct DeviceSlot {
    DeviceLayout layout;
    uint64_t handle = 0;  // 0 = closed
    DeviceModel model;
    Usb3Link usb3;
    Usb2Link usb2;
};

// ---- Faults, tampering, replies ----
struct Fault {
    Family family;
    uint8_t call = 0;  // number in the family's call list
    uint64_t k = 1;    // 1-based, counted from when the fault was armed
    uint32_t status = 0;
    bool always = false;
    uint64_t calls = 0;  // calls seen since armed
    uint64_t fired = 0;
};

struct Tamper {
    Family family = Family::Usb3;
    uint64_t k = 1;  // the k-th read (FT_ReadPipe, FT_Read), or write, from when it was armed
    uint64_t calls = 0;
    bool write = false;     // a short USB 2 write (FT_Write): the device takes only `bytes`
    bool truncate = false;  // else xor
    uint32_t bytes = 0;     // truncate, short write: bytes kept
    uint32_t word = 0;      // xor: 0-based 16-bit word
    uint16_t mask = 0;
};
// Corrupts `count` delivered bytes in place as an xor tamper says.
void ApplyXor(const Tamper &tamper, uint8_t *bytes, size_t count);

// A device that leaves its family's list when the k-th call of `call` comes, before that call acts
// (a board unplugged between two calls of a command).
struct ScheduledUnplug {
    Family family = Family::Usb3;
    uint8_t call = 0;
    uint64_t k = 1;
    uint64_t calls = 0;
    size_t device = 1;  // 1-based list position when it leaves
};

struct ReplyOverride {
    uint64_t k = 1;  // the k-th USB 2 read line from when it was armed
    uint64_t lines = 0;
    bool always = false;
    bool silent = false;  // no reply at all
    std::vector<uint8_t> bytes;
};

// ---- Transcript ----
constexpr size_t kMaxCallArgs = 4;

// One call as the stand-in saw it: which call, on which handle, its scalar arguments (and the
// values it handed back through pointers), the bytes handed over and delivered, its status and
// when it was made. Fixed size; the bytes live in the family's byte ring.
struct CallRecord {
    int64_t timeUs = 0;  // microseconds since the bench was reset
    uint64_t handle = 0;
    uint64_t repeat = 1;
    uint64_t outAt = 0, inAt = 0;  // where the kept bytes start in the byte ring
    double args[kMaxCallArgs] = {};
    uint32_t status = 0;
    uint32_t outLength = 0, inLength = 0;  // bytes handed over / delivered
    uint32_t outKept = 0, inKept = 0;      // of those, the bytes the ring holds
    uint8_t call = 0;
    uint8_t argCount = 0;
    bool wired = false;              // the bytes handed over reached the device
    uint32_t outWired = UINT32_MAX;  // how many of them did (fewer after a short write)

    void Arg(double value)
    {
        if (argCount < kMaxCallArgs)
            args[argCount++] = value;
    }
};

// A ring of `records` call records and a ring of `bytes` payload bytes. The oldest record goes
// when the ring is full (counted as dropped); the oldest bytes go when the byte ring is full (their
// records keep the lengths). A payload keeps its first bytes, up to the payload limit and the
// ring's size, in one contiguous run.
class Transcript {
public:
    void Configure(size_t records, size_t bytes);  // clears; the only place that allocates
    void LimitPayload(size_t bytes) { payloadLimit_ = bytes; }  // bytes one payload keeps at most
    void Clear();
    // Adds a record; `out` and `in` are its payloads (any may be null).
    void Add(const CallRecord &record, const uint8_t *out, const uint8_t *in);
    size_t Size() const { return count_; }
    const CallRecord &At(size_t index) const
    {
        return records_[(first_ + index) % records_.size()];
    }
    CallRecord &Last() { return records_[(first_ + count_ - 1) % records_.size()]; }
    uint64_t Dropped() const { return dropped_; }
    // The kept bytes at `at`, or null when the ring has overwritten them since.
    const uint8_t *Bytes(uint64_t at, uint32_t kept) const;

private:
    uint64_t Keep(const uint8_t *bytes, uint32_t length, uint32_t *kept);

    std::vector<CallRecord> records_;
    size_t first_ = 0;
    size_t count_ = 0;
    uint64_t dropped_ = 0;
    std::unique_ptr<uint8_t[]> bytes_;
    size_t byteCapacity_ = 0;
    size_t payloadLimit_ = SIZE_MAX;
    uint64_t written_ = 0;  // bytes ever placed (the ring position is written_ % capacity)
};

// One transcript element as the host sees it: the record, its call's name and its kept bytes.
struct TranscriptEntry {
    std::string fn;
    CallRecord record;
    std::vector<uint8_t> out, in;
};

// ---- Overlapped records handed to the USB 3 stand-in ----

// A read of the USB 3 IN pipe, blocking or queued on an overlapped record: what it still wants.
struct Usb3Read {
    uint8_t *buffer = nullptr;
    uint32_t length = 0;  // bytes asked for
    uint32_t target = 0;  // bytes the device sends (short_block withheld), set when it starts
    uint32_t keep = 0;    // bytes of them that reach the buffer (a truncate tamper drops the rest)
    uint32_t done = 0;    // bytes the device has sent so far
    bool started = false;
    Clock::time_point deadline{};  // one pipe time-out after the read began or its last byte came
    // The end of a read with a time-out of its own (the Linux and macOS blocking calls), counted
    // from the call, whatever has come by then.
    Clock::time_point until = Clock::time_point::max();
    uint32_t Delivered() const { return std::min(done, keep); }
};

struct OverlappedState {
    const void *record = nullptr;  // the caller's OVERLAPPED; null = free slot
    uint64_t handle = 0;
    bool reading = false;  // a read is queued on the record
    bool aborted = false;  // FT_AbortPipe ended it
    // Reads queued on one pipe are served in the order they were queued: `order` is the place in
    // that queue, and a read the device has finished waits with its status until it is collected.
    uint64_t order = 0;
    bool finished = false;
    uint32_t finalStatus = 0;
    Usb3Read read;
    uint32_t pollsLeft = 0;  // "not complete" answers still to give
    bool tampered = false;
    Tamper tamper;
};
constexpr size_t kMaxOverlapped = 64;

class Bench {
public:
    Bench();

    std::mutex mutex;
    // Signalled whenever the bench changes in a way a waiting read may care about.
    std::condition_variable changed;

    void Reset();  // caller holds the lock

    // Replaces a family's list; empty text on success, else the reason (nothing changed then).
    std::string SetDevices(Family family, const std::vector<DeviceLayout> &layouts);
    std::vector<DeviceSlot> &Devices(Family family) { return devices_[FamilyIndex(family)]; }
    DeviceSlot *Device(Family family, size_t oneBased);  // null when out of range
    // Takes a device off its family's list, closing its handle; the devices after it move up
    // and keep theirs. False when there is no such device.
    bool Unplug(Family family, size_t oneBased);
    void ScheduleUnplug(const ScheduledUnplug &unplug) { unplugs_.push_back(unplug); }
    // Counts a call against the scheduled unplugs and carries out those that are due.
    void RunScheduledUnplugs(Family family, uint8_t call);

    // Handles: a new one per open, never reused until reset.
    uint64_t AllocateHandle(Family family);
    DeviceSlot *FindOpen(Family family, uint64_t handle);  // null = unknown or closed
    void Close(DeviceSlot *slot);

    // Counts a call against the armed faults; true (and *status set) when one fires.
    bool FaultFires(Family family, uint8_t call, uint32_t *status);
    void ArmFault(const Fault &fault) { faults_.push_back(fault); }
    uint64_t Fired(Family family, uint8_t call) const;
    void ClearFaults();

    // Counts a read of `family` against the tamper queue; true (and *tamper set) for the one that
    // applies to this read.
    bool TamperFor(Family family, Tamper *tamper);
    // The same for a write (FT_Write) and the short-write entries.
    bool WriteTamperFor(Family family, Tamper *tamper);
    void ArmTamper(const Tamper &tamper) { tampers_.push_back(tamper); }

    // Counts a USB 2 read line; true (and *reply set) when an override answers it.
    bool ReplyFor(const ReplyOverride **reply);
    void ArmReply(const ReplyOverride &reply) { replies_.push_back(reply); }

    // Records a call (merging identical consecutive calls that carry no bytes).
    void Record(Family family, const CallRecord &call, const uint8_t *out, const uint8_t *in);
    const Transcript &TranscriptOf(Family family) const { return transcript_[FamilyIndex(family)]; }
    void ClearTranscript();
    // Applies changed transcript_records / transcript_bytes settings (clears the transcripts).
    void ConfigureTranscripts();
    // A setting from the control (caller holds the lock): taken as SetSetting takes it, the
    // transcripts configured again, a new fill_rate passed on at once to every device's running
    // acquisition, and waiting reads woken to see it. Empty text, or why it was refused.
    std::string Set(const std::string &name, double value);
    // Every byte written to the devices of `family` that the transcript still holds, in order.
    std::vector<uint8_t> Wire(Family family) const;
    int64_t Microseconds(Clock::time_point when) const;

    // Overlapped records: the one `record` names on `handle`, or a free one to initialise.
    OverlappedState *FindOverlapped(const void *record, uint64_t handle);
    OverlappedState *NewOverlapped(const void *record);
    OverlappedState *FindOverlappedAt(size_t index) { return &overlapped_[index]; }
    uint64_t NextReadOrder() { return ++readOrder_; }

    Settings settings;

private:
    std::vector<DeviceSlot> devices_[kFamilyCount];
    uint64_t nextHandle_[kFamilyCount] = {0, 0};
    double handleBaseSeen_[kFamilyCount] = {0, 0};
    std::vector<uint64_t> issued_;
    std::vector<Fault> faults_;
    // Counts a read (write false) or a write against the tamper entries of that kind.
    bool TakeTamper(Family family, bool write, Tamper *tamper);
    std::vector<Tamper> tampers_;
    std::vector<ScheduledUnplug> unplugs_;
    std::vector<ReplyOverride> replies_;
    Transcript transcript_[kFamilyCount];
    size_t transcriptRecords_ = 0, transcriptBytes_ = 0;
    OverlappedState overlapped_[kMaxOverlapped];
    uint64_t readOrder_ = 0;
    Clock::time_point epoch_{};
};

// The one bench of the process.
Bench &TheBench();

// Fills either family's vendor device-list record (the same fields; only the description's size
// differs) from a slot; `opened` is the family's opened flag.
template <typename Record>
void FillDeviceRecord(const DeviceSlot &slot, uint32_t opened, Record *record)
{
    std::memset(record, 0, sizeof *record);
    record->Flags = slot.layout.flags | (slot.handle ? opened : 0u);
    record->Type = slot.layout.type;
    record->ID = slot.layout.id;
    record->LocId = slot.layout.locId;
    std::memcpy(record->SerialNumber, slot.layout.serialNumber.data(),
                std::min(slot.layout.serialNumber.size(), sizeof record->SerialNumber));
    std::memcpy(record->Description, slot.layout.description.data(),
                std::min(slot.layout.description.size(), sizeof record->Description));
    record->ftHandle = slot.handle;
}

// Waits on the bench's condition until `deadline`; the caller holds `lock`.
void WaitUntil(std::unique_lock<std::mutex> &lock, Clock::time_point deadline);

// ---- The call frame ----

// One device-list entry handed back by a replayed call, in the fields both families' records share.
struct ListedDevice {
    uint32_t flags = 0, type = 0, id = 0, locId = 0;
    const std::string *serialNumber = nullptr;
    const std::string *description = nullptr;
    uint64_t handle = 0;
};

// What a replay of a recorded session (replay.h) needs of a call beyond its transcript record: its
// scalar arguments under the names a recording gives them, and where the values and records it
// hands back go. A call's describe step fills it, for every call (nothing here allocates), so
// that the frame can answer any call from a recording without code of the call's own.
struct CallIo {
    static constexpr size_t kMaxInputs = 4;
    static constexpr size_t kMaxResults = 2;
    struct Input {
        const char *name;
        int64_t value;
    };
    struct Result {
        const char *name;
        void *to;
        void (*set)(void *to, int64_t value);
    };
    Input inputs[kMaxInputs];
    uint8_t inputCount = 0;
    Result results[kMaxResults];
    uint8_t resultCount = 0;
    const void *overlapped = nullptr;  // the record named among the inputs ("overlapped")
    bool handsOver = false;            // the call hands bytes over (even none)
    uint32_t outCount = 0;             // how many
    uint8_t *inBuffer = nullptr;       // where delivered bytes go
    uint32_t inRoom = 0;
    void *devices = nullptr;  // where device records go, room for deviceRoom of them
    uint32_t deviceRoom = 0;
    void (*fillDevice)(void *devices, size_t index, const ListedDevice &device) = nullptr;
    void **openedHandle = nullptr;  // an open call's handle output
};

// One driver call in progress: the bench lock, the call's record and what a replay needs of it.
// Its inputs and results take their names, in order, from the call's row in the list of driver
// calls (driver_calls.h), so a describe step gives only the values.
struct Call {
    Call(Family family_, uint8_t number, uint64_t handle)
        : bench(TheBench()), lock(bench.mutex), family(family_), now(Clock::now()),
          names(family_ == Family::Usb3 ? driver::kD3xxNames[number] : driver::kD2xxNames[number])
    {
        record.call = number;
        record.handle = handle;
        record.timeUs = bench.Microseconds(now);
    }
    void Out(const void *bytes, uint32_t length)
    {
        out = static_cast<const uint8_t *>(bytes);
        record.outLength = bytes ? length : 0;
        io.handsOver = true;
        io.outCount = length;
    }
    void In(const void *bytes, uint32_t length)
    {
        in = static_cast<const uint8_t *>(bytes);
        record.inLength = bytes ? length : 0;
    }
    // The next scalar input, shown in the transcript and named for a replay.
    void Arg(double value)
    {
        record.Arg(value);
        Named(static_cast<int64_t>(value));
    }
    // The next scalar input, which a replay matches and the transcript shows otherwise (or not at
    // all). An input the call's row does not name is named "unlisted", which no recording holds.
    void Named(int64_t value)
    {
        size_t at = io.inputCount;
        const char *name =
            at < driver::kMaxArgNames && names.args[at] ? names.args[at] : "unlisted";
        if (io.inputCount < CallIo::kMaxInputs)
            io.inputs[io.inputCount++] = {name, value};
    }
    void Overlapped(const void *overlapped)
    {
        io.overlapped = overlapped;
        Named(0);
    }
    // Where delivered bytes go.
    void Room(void *buffer, uint32_t length)
    {
        io.inBuffer = static_cast<uint8_t *>(buffer);
        io.inRoom = buffer ? length : 0;
    }
    // The next value the call hands back, through `to` (null: none), named as its row names it.
    template <typename T> void Result(T *to)
    {
        size_t at = resultsSeen++;
        const char *name =
            at < driver::kMaxResultNames && names.results[at] ? names.results[at] : "unlisted";
        if (!to || io.resultCount >= CallIo::kMaxResults)
            return;
        io.results[io.resultCount++] = {name, to, [](void *target, int64_t value) {
                                            *static_cast<T *>(target) = static_cast<T>(value);
                                        }};
    }
    void Opened(void **handle) { io.openedHandle = handle; }
    // A device-list fetch: the count going in is the room in the caller's array, and a count comes
    // back through it.
    template <typename Record> void DeviceList(Record *list, uint32_t *count)
    {
        uint32_t room = count ? *count : 0;
        Named(room);
        Devices(list, room);
        Result(count);
    }
    // Where device records go (either family's record type).
    template <typename Record> void Devices(Record *list, uint32_t room)
    {
        io.devices = list;
        io.deviceRoom = list ? room : 0;
        io.fillDevice = [](void *devices, size_t index, const ListedDevice &device) {
            Record &r = static_cast<Record *>(devices)[index];
            std::memset(&r, 0, sizeof r);
            r.Flags = device.flags;
            r.Type = device.type;
            r.ID = device.id;
            r.LocId = device.locId;
            std::memcpy(r.SerialNumber, device.serialNumber->data(),
                        std::min(device.serialNumber->size(), sizeof r.SerialNumber));
            std::memcpy(r.Description, device.description->data(),
                        std::min(device.description->size(), sizeof r.Description));
            r.ftHandle = device.handle;
        };
    }

    Bench &bench;
    std::unique_lock<std::mutex> lock;
    Family family;
    // When the call was made: one clock reading serves the whole call (reading the clock is a
    // large part of a short call's cost).
    Clock::time_point now;
    CallRecord record;
    const uint8_t *out = nullptr;
    const uint8_t *in = nullptr;
    CallIo io;
    const driver::CallNames &names;
    size_t resultsSeen = 0;
};

// A family's replay (replay.cpp). ReplayRunning costs one atomic read; AnswerFromReplay answers a
// call from the recording with the caller holding the bench lock (it may release it to wait for a
// recorded time), fills the call's outputs and record, and returns the status: the recorded one,
// or `otherError` for a call that does not match.
bool ReplayRunning(Family family);
uint32_t AnswerFromReplay(Call &call, uint32_t otherError);

// A driver handle as the bench keeps it (both libraries' handles are pointers).
inline uint64_t HandleValue(const void *handle)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

// Whether a call works on an open device (a handle that must be checked) or on the bench's list.
enum class Needs { List, Handle };

// What a family's statuses are for the frame's own answers.
struct FrameStatuses {
    uint32_t invalidHandle;  // an unknown or closed handle
    uint32_t internalError;  // an unexpected C++ exception, which never leaves the library
    uint32_t otherError;     // a call a replay cannot answer from its recording
};

// Runs one stand-in call: `describe(call)` records the inputs, an armed fault answers the call
// (its status, whatever it is, and nothing else happens), a running replay answers it from the
// recording, else the handle is checked and `act(call, slot)` returns the status; then the call
// is recorded.
template <typename Describe, typename Act>
uint32_t RunCall(Family family, uint8_t number, uint64_t handle, Needs needs,
                 const FrameStatuses &statuses, Describe describe, Act act)
{
    try {
        Call call(family, number, handle);
        describe(call);
        call.bench.RunScheduledUnplugs(family, number);
        uint32_t status = 0;
        if (!call.bench.FaultFires(family, number, &status)) {
            if (ReplayRunning(family)) {
                status = AnswerFromReplay(call, statuses.otherError);
            } else {
                DeviceSlot *slot =
                    needs == Needs::Handle ? call.bench.FindOpen(family, handle) : nullptr;
                status = needs == Needs::Handle && !slot ? statuses.invalidHandle : act(call, slot);
            }
        }
        call.record.status = status;
        call.bench.Record(family, call.record, call.out, call.in);
        return status;
    } catch (...) {
        return statuses.internalError;
    }
}

}  // namespace simbench
