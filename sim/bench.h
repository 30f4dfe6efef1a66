// The shared state of the simulated bench: both families' device lists and the live state of each
// device (handle, device model, link state), the settings, the fault table, the tamper and reply
// queues, the transcript and the wire record. One instance lives in libsimbench, shared by both
// stand-in driver libraries and the control plug-in; one mutex guards all of it.
//
// Every stand-in call follows the same order: take the lock, count the call against the fault
// table (a fault that fires returns its status and does nothing else), check the handle (unknown
// or closed = status 1), act, record the call in the transcript.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "device_model.h"

namespace simbench {

enum class Family { Usb3 = 0, Usb2 = 1 };
constexpr int kFamilyCount = 2;
inline int FamilyIndex(Family family) {
    return static_cast<int>(family);
}
const char *FamilyName(Family family);
bool ParseFamily(const char *text, Family *family);
// The driver calls a family's stand-in library exports (the names faults may name).
bool IsDriverCall(Family family, const std::string &fname);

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
    Stream,  // after a stream request: entries as the acquisition produces them
};
struct Usb3Link {
    std::deque<uint8_t> pending;  // answer bytes not yet read
    PipeSource source = PipeSource::Answer;
};

// ---- USB 2 link state of one device ----

// The bridge's receive queue: bytes with the moment each one arrives. A segment may also be held
// back until the host has polled the queue a number of times (a device slow to answer).
class ReceiveQueue {
public:
    // Appends `count` bytes that arrive one after another at `bytesPerSecond` (<= 0 or Inf = all
    // at once), the first one at `start` or when the bytes queued before it have arrived,
    // whichever is later; none of them becomes visible before `holdPolls` polls.
    void Push(const uint8_t *bytes, size_t count, Clock::time_point start, double bytesPerSecond,
              uint32_t holdPolls = 0);
    // One FT_GetQueueStatus poll: counts down the hold of every held segment.
    void Poll();
    size_t Arrived(Clock::time_point now) const;  // bytes the host can read now
    size_t Total() const;                         // arrived or still on their way
    size_t Take(uint8_t *out, size_t max, Clock::time_point now);
    // When the next byte not yet arrived will arrive; false when none is on its way or the next
    // one waits for polls.
    bool NextArrival(Clock::time_point *when) const;
    void Clear();

private:
    struct Segment {
        std::vector<uint8_t> bytes;
        size_t taken = 0;
        Clock::time_point start{};
        double bytesPerSecond = 0;
        uint32_t holdPolls = 0;
        size_t ArrivedBy(Clock::time_point now) const;  // counted from the segment's start
        // True when the bytes come one byte time after another, false when all at once.
        bool Timed() const { return bytesPerSecond > 0 && !std::isinf(bytesPerSecond); }
    };
    std::deque<Segment> segments_;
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
    BridgeConfig bridge;
    std::vector<uint8_t> line;                   // bytes of a line not yet complete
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
    std::string fname;
    uint64_t k = 1;  // 1-based, counted from when the fault was armed
    uint32_t status = 0;
    bool always = false;
    uint64_t calls = 0;  // calls of fname seen since armed
    uint64_t fired = 0;
};

struct Tamper {
    uint64_t k = 1;  // the k-th FT_ReadPipe from when it was armed
    uint64_t calls = 0;
    bool truncate = false;  // else xor
    uint32_t bytes = 0;     // truncate: bytes kept
    uint32_t word = 0;      // xor: 0-based 16-bit word
    uint16_t mask = 0;
};

struct ReplyOverride {
    uint64_t k = 1;  // the k-th USB 2 read line from when it was armed
    uint64_t lines = 0;
    bool always = false;
    bool silent = false;  // no reply at all
    std::vector<uint8_t> bytes;
};

// ---- Transcript ----
struct CallRecord {
    std::string fn;
    uint64_t handle = 0;
    uint32_t status = 0;
    std::vector<double> args;
    std::vector<uint8_t> out;
    std::vector<uint8_t> in;
    uint64_t repeat = 1;
};

// ---- Overlapped records handed to the USB 3 stand-in ----
struct OverlappedState {
    uint64_t handle = 0;
    bool reading = false;  // a read is queued on the record
    bool aborted = false;  // FT_AbortPipe ended it: the next result reports status 20
    uint8_t *buffer = nullptr;
    uint32_t length = 0;
    uint32_t pollsLeft = 0;        // "not complete" answers still to give
    Clock::time_point deadline{};  // when the read times out
    bool tampered = false;
    Tamper tamper;
};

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

    // Handles: a new one per open, never reused until reset.
    uint64_t AllocateHandle(Family family);
    DeviceSlot *FindOpen(Family family, uint64_t handle);  // null = unknown or closed
    void Close(DeviceSlot *slot);

    // Counts a call of `fname` against the armed faults; true (and *status set) when one fires.
    bool FaultFires(Family family, const char *fname, uint32_t *status);
    void ArmFault(const Fault &fault) { faults_.push_back(fault); }
    uint64_t Fired(Family family, const std::string &fname) const;
    void ClearFaults();

    // Counts an FT_ReadPipe against the tamper queue; true (and *tamper set) for the one that
    // applies to this read.
    bool TamperFor(Tamper *tamper);
    void ArmTamper(const Tamper &tamper) { tampers_.push_back(tamper); }

    // Counts a USB 2 read line; true (and *reply set) when an override answers it.
    bool ReplyFor(ReplyOverride *reply);
    void ArmReply(const ReplyOverride &reply) { replies_.push_back(reply); }

    void Record(Family family, CallRecord call);  // merges identical consecutive calls
    const std::vector<CallRecord> &Transcript(Family family) const {
        return transcript_[FamilyIndex(family)];
    }
    void ClearTranscript();
    void AddWire(Family family, const uint8_t *bytes, size_t count);
    const std::vector<uint8_t> &Wire(Family family) const { return wire_[FamilyIndex(family)]; }

    Settings settings;
    std::map<const void *, OverlappedState> overlapped;

private:
    std::vector<DeviceSlot> devices_[kFamilyCount];
    uint64_t nextHandle_[kFamilyCount] = {0, 0};
    double handleBaseSeen_[kFamilyCount] = {0, 0};
    std::set<uint64_t> issued_;
    std::vector<Fault> faults_;
    std::vector<Tamper> tampers_;
    std::vector<ReplyOverride> replies_;
    std::vector<CallRecord> transcript_[kFamilyCount];
    std::vector<uint8_t> wire_[kFamilyCount];
};

// The one bench of the process.
Bench &TheBench();

// Fills either family's vendor device-list record (the same fields; only the description's size
// differs) from a slot; `opened` is the family's opened flag.
template <typename Record>
void FillDeviceRecord(const DeviceSlot &slot, uint32_t opened, Record *record) {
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

}  // namespace simbench
