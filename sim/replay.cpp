// Replay of recorded sessions and their transcript view (replay.h).
#include "replay.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include <csignal>
#if defined(__unix__) || defined(__APPLE__)
#include <dlfcn.h>
#endif

// Only USB 3 reads are overlapped: their statuses are the D3XX ones.
#include "d3xx_api.h"

namespace simbench {

namespace {

// How a stand-in's transcript shows each call's scalars: the names in order, each an argument of
// the call or, when it has no argument of that name, a value it returned; a name ending in '?'
// appears only when the call succeeded (the stand-ins fill those only then).
struct TranscriptShape {
    const char *fn;
    std::vector<std::string> names;
};

const std::vector<TranscriptShape> kUsb3Shapes = {
    {"FT_CreateDeviceInfoList", {"count?"}},
    {"FT_GetDeviceInfoList", {"room?", "count?"}},
    {"FT_Create", {"arg", "flags"}},
    {"FT_GetDriverVersion", {"version?"}},
    {"FT_WritePipe", {"pipe", "length", "timeout"}},
    {"FT_ReadPipe", {"pipe", "length", "timeout"}},
    {"FT_WritePipeEx", {"fifo", "length", "timeout"}},
    {"FT_ReadPipeEx", {"fifo", "length", "timeout"}},
    {"FT_WritePipeAsync", {"fifo", "length"}},
    {"FT_ReadPipeAsync", {"fifo", "length"}},
    {"FT_GetOverlappedResult", {"wait"}},
    {"FT_AbortPipe", {"pipe"}},
};

const std::vector<TranscriptShape> kUsb2Shapes = {
    {"FT_CreateDeviceInfoList", {"count?"}},
    {"FT_GetDeviceInfoList", {"room?", "count?"}},
    {"FT_Open", {"index"}},
    {"FT_GetDriverVersion", {"version?"}},
    {"FT_SetLatencyTimer", {"latency"}},
    {"FT_GetLatencyTimer", {"latency?"}},
    {"FT_SetBaudRate", {"baud"}},
    {"FT_SetDataCharacteristics", {"length", "stop_bits", "parity"}},
    {"FT_SetBitMode", {"mask", "mode"}},
    {"FT_GetQueueStatus", {"count?"}},
    {"FT_Read", {"length"}},
    {"FT_Write", {"length"}},
};

// The scalars a stand-in's transcript shows of a call, from its arguments and returned values.
void ShapeArgs(Family family, const std::string &fn, uint32_t status, const recording::Values &args,
               const recording::Values &results, CallRecord *record)
{
    record->argCount = 0;
    const std::vector<TranscriptShape> &shapes = family == Family::Usb3 ? kUsb3Shapes : kUsb2Shapes;
    for (const TranscriptShape &shape : shapes) {
        if (fn != shape.fn)
            continue;
        for (std::string name : shape.names) {
            bool onSuccess = name.back() == '?';
            if (onSuccess)
                name.pop_back();
            if (onSuccess && status != 0)
                continue;
            int64_t value;
            if (recording::Find(args, name.c_str(), &value) ||
                recording::Find(results, name.c_str(), &value))
                record->Arg(static_cast<double>(value));
        }
    }
}

TranscriptEntry TranscriptEntryOf(Family family, const recording::Call &call)
{
    TranscriptEntry entry;
    entry.fn = call.fn;
    CallRecord &record = entry.record;
    record.call = static_cast<uint8_t>(std::max(CallNumber(family, call.fn.c_str()), 0));
    record.timeUs = static_cast<int64_t>(call.timeUs);
    record.status = call.status;
    record.handle = call.handle;
    int64_t opened;
    // An open call's element carries the handle it opened, or 0.
    if (recording::Find(call.results, "handle", &opened))
        record.handle = call.status == 0 ? static_cast<uint64_t>(opened) : 0;
    ShapeArgs(family, call.fn, call.status, call.args, call.results, &record);
    if (call.hasOut) {
        entry.out = call.out;
        record.outLength = static_cast<uint32_t>(call.outLength);
    }
    if (call.hasIn) {
        entry.in = call.in;
        record.inLength = static_cast<uint32_t>(call.inLength);
    }
    return entry;
}

// The same merge as the bench's transcript: identical consecutive calls without bytes.
void AppendMerged(std::vector<TranscriptEntry> *transcript, TranscriptEntry entry)
{
    const CallRecord &r = entry.record;
    if (!transcript->empty() && r.outLength == 0 && r.inLength == 0) {
        CallRecord &last = transcript->back().record;
        if (last.outLength == 0 && last.inLength == 0 && transcript->back().fn == entry.fn &&
            last.handle == r.handle && last.status == r.status && last.argCount == r.argCount &&
            std::equal(last.args, last.args + last.argCount, r.args)) {
            ++last.repeat;
            return;
        }
    }
    transcript->push_back(std::move(entry));
}

std::string HexBytes(const std::vector<uint8_t> &bytes, uint64_t length)
{
    // Long payloads are shown by their start; the length says the rest.
    constexpr size_t kShown = 48;
    std::string text;
    char digits[3];
    for (size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    if (bytes.size() > kShown || bytes.size() < length)
        text += "...";
    return text;
}

// A call as one line of text: "FT_WritePipe handle=0x7f3a00001000 pipe=2 length=8 overlapped=0
// out=57000100341295ec". Handles are shown as the recording knows them.
std::string Describe(const std::string &fn, uint64_t handle, const recording::Values &args,
                     bool hasOut, const std::vector<uint8_t> &out, uint64_t outLength)
{
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%" PRIx64, handle);
    std::string text = fn + " handle=" + hex;
    for (const auto &arg : args)
        text += " " + arg.first + "=" + std::to_string(arg.second);
    if (hasOut)
        text += " out(" + std::to_string(outLength) + ")=" + HexBytes(out, outLength);
    return text;
}

std::string DescribeRecorded(const recording::Call &call)
{
    return Describe(call.fn, call.handle, call.args, call.hasOut, call.out, call.outLength);
}

// One driver call as the frame describes it to the replay.
struct ReplayCall {
    Family family = Family::Usb3;
    const char *fn = "";
    uint64_t handle = 0;
    // Scalar arguments by the names the taps record them under; an argument named "overlapped"
    // takes the name of `overlapped`.
    recording::Values args;
    const void *overlapped = nullptr;
    bool hasOut = false;  // the call hands bytes over
    const uint8_t *out = nullptr;
    size_t outCount = 0;
    uint8_t *inBuffer = nullptr;  // where delivered bytes go, room for inCapacity of them
    size_t inCapacity = 0;
    size_t deviceCapacity = 0;  // room for device records
    uint32_t otherError = 0;    // the family's "other error" status, the answer to a divergence
};

struct ReplayAnswer {
    uint32_t status = 0;
    // Where the delivered bytes go: the call's own buffer, or for a read that completes now the
    // buffer its queued FT_ReadPipe named.
    uint8_t *inBuffer = nullptr;
    std::vector<uint8_t> in;
    recording::Values results;  // handles among them are the bench's
    bool hasDevices = false;
    std::vector<recording::DeviceEntry> devices;  // their ftHandle the bench's
    bool timed = false;                           // the answer is due at `due`, not at once
    Clock::time_point due{};
};

enum class ReplayOutcome {
    Answered,  // from the recording
    Diverged,  // the call did not match (or came after a divergence): status "other error"
};

struct QueuedRead {
    uint8_t *buffer = nullptr;
    size_t capacity = 0;
};

struct FamilyReplay {
    bool active = false;
    std::string file;
    recording::Recording recording;
    ReplayOptions options;
    size_t next = 0;  // index of the record the next call is matched with
    bool diverged = false;
    uint64_t divergedAt = 0;
    std::string recorded, came;
    std::map<uint64_t, uint64_t> benchToRecorded, recordedToBench;
    std::map<const void *, int64_t> overlappedIds;
    int64_t nextOverlappedId = 1;
    std::map<int64_t, QueuedRead> queuedReads;
    bool anchored = false;
    Clock::time_point anchor{};  // when recorded time originUs falls in this run
    // Recorded times are at most 2^53 us (the reader refuses more), so sums of two stay far from
    // the 64-bit range; the wait is computed in microseconds and only its bounded length meets
    // the clock.
    int64_t originUs = 0;
};

// The host's pending Ctrl-C, as the process that loaded the bench has it: Octave's interrupt
// count or MATLAB's libut query, looked up once by name (the bench links no host library). No
// host found (a C++ test, Windows): never.
bool HostInterruptPendingInProcess()
{
#if defined(__unix__) || defined(__APPLE__)
    using Query = bool (*)();
    static const volatile sig_atomic_t *octaveState =
        static_cast<const volatile sig_atomic_t *>(dlsym(RTLD_DEFAULT, "octave_interrupt_state"));
    static const Query matlabQuery =
        octaveState ? nullptr
                    : reinterpret_cast<Query>(dlsym(RTLD_DEFAULT, "utIsInterruptPending"));
    if (octaveState)
        return *octaveState > 0;
    return matlabQuery && matlabQuery();
#else
    return false;
#endif
}

FamilyReplay replays[kFamilyCount];
// Read without the lock, so that a stand-in call costs nothing more while no replay runs.
std::atomic<bool> running[kFamilyCount];

// The bench's handle for a recorded one; a recorded handle not seen before gets a new one.
uint64_t BenchHandle(Bench &bench, Family family, FamilyReplay &replay, uint64_t recorded)
{
    if (recorded == 0)
        return 0;
    auto it = replay.recordedToBench.find(recorded);
    if (it != replay.recordedToBench.end())
        return it->second;
    uint64_t handle = bench.AllocateHandle(family);
    replay.recordedToBench[recorded] = handle;
    replay.benchToRecorded[handle] = recorded;
    return handle;
}

int64_t OverlappedId(FamilyReplay &replay, const void *overlapped)
{
    if (!overlapped)
        return 0;
    auto it = replay.overlappedIds.find(overlapped);
    if (it != replay.overlappedIds.end())
        return it->second;
    int64_t id = replay.nextOverlappedId++;
    replay.overlappedIds[overlapped] = id;
    return id;
}

// Why `call` does not match `record`; empty when it does.
std::string Mismatch(const ReplayCall &call, uint64_t recordedHandle, const recording::Values &args,
                     const recording::Call &record, const FamilyReplay &replay,
                     int64_t overlappedId)
{
    // A pipe transfer matches the same transfer in either form of the driver (recording.h), so a
    // recording made on one system replays on the other.
    recording::PipeTransfer made, recorded;
    bool transfers = recording::DescribePipeTransfer(call.fn, args, &made) &&
                     recording::DescribePipeTransfer(record.fn, record.args, &recorded);
    if (transfers ? made.write != recorded.write || made.queued != recorded.queued
                  : call.fn != record.fn)
        return "another function";
    if (recordedHandle != record.handle)
        return "another handle";
    if (transfers ? !recording::SameTransfer(made, recorded) : args != record.args)
        return "other arguments";
    if (call.hasOut != record.hasOut)
        return "other bytes handed over";
    if (record.hasOut) {
        if (call.outCount != record.outLength)
            return "another number of bytes handed over";
        if (!record.out.empty() &&
            (!call.out || !std::equal(record.out.begin(), record.out.end(), call.out)))
            return "other bytes handed over";
    }
    if (record.hasIn && !record.InComplete())
        return "the recording kept only the first " + std::to_string(record.in.size()) +
               " of the " + std::to_string(record.inLength) + " bytes delivered (payload budget)";
    size_t room = call.inCapacity;
    if (std::strcmp(call.fn, "FT_GetOverlappedResult") == 0 && !record.in.empty()) {
        auto it = replay.queuedReads.find(overlappedId);
        room = it == replay.queuedReads.end() ? 0 : it->second.capacity;
    }
    if (record.in.size() > room)
        return "no room for the bytes delivered";
    if (record.devices.size() > call.deviceCapacity && record.hasDevices)
        return "no room for the device records";
    return "";
}

// The answer to `call` from the record it matched.
void AnswerFrom(const recording::Call &record, const ReplayCall &call, int64_t overlappedId,
                Bench &bench, FamilyReplay &replay, ReplayAnswer *answer)
{
    std::string fn = call.fn;
    answer->status = record.status;
    answer->in = record.in;
    answer->inBuffer = call.inBuffer;
    // A read with a record (FT_ReadPipe on Windows, FT_ReadPipeAsync elsewhere) that was queued.
    recording::PipeTransfer transfer;
    bool read = recording::DescribePipeTransfer(fn, call.args, &transfer) && !transfer.write;
    if (read && overlappedId && record.status == FT3_IO_PENDING) {
        // Queued: its bytes come with the FT_GetOverlappedResult that completes it.
        replay.queuedReads[overlappedId] = {call.inBuffer, call.inCapacity};
    } else if (fn == "FT_GetOverlappedResult" && record.status != FT3_IO_INCOMPLETE) {
        auto it = replay.queuedReads.find(overlappedId);
        answer->inBuffer = it == replay.queuedReads.end() ? nullptr : it->second.buffer;
        if (it != replay.queuedReads.end())
            replay.queuedReads.erase(it);
    }
    for (const auto &result : record.results) {
        int64_t value = result.second;
        if (result.first == "handle")
            value = static_cast<int64_t>(
                BenchHandle(bench, call.family, replay, static_cast<uint64_t>(value)));
        answer->results.emplace_back(result.first, value);
    }
    answer->hasDevices = record.hasDevices;
    answer->devices = record.devices;
    for (recording::DeviceEntry &device : answer->devices)
        device.ftHandle = BenchHandle(bench, call.family, replay, device.ftHandle);
    if (replay.options.honourTimes) {
        Clock::time_point now = Clock::now();
        if (!replay.anchored) {
            replay.anchored = true;
            replay.anchor = now;
            replay.originUs = static_cast<int64_t>(record.timeUs);
        }
        const int64_t dueUs = static_cast<int64_t>(record.timeUs + record.durationUs);
        const int64_t elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(now - replay.anchor).count();
        int64_t waitUs = dueUs - replay.originUs - elapsedUs;
        if (waitUs > kMaxHonouredWaitUs) {
            replay.originUs += waitUs - kMaxHonouredWaitUs;
            waitUs = kMaxHonouredWaitUs;
        }
        answer->timed = true;
        answer->due = now + std::chrono::microseconds(std::max<int64_t>(waitUs, 0));
    }
}

// Matches `call` with the next recorded call and fills `answer`; the caller holds the bench lock.
ReplayOutcome Replay(Bench &bench, FamilyReplay &replay, const ReplayCall &call,
                     ReplayAnswer *answer)
{
    int64_t overlappedId = OverlappedId(replay, call.overlapped);
    recording::Values args = call.args;
    for (auto &arg : args)
        if (arg.first == "overlapped")
            arg.second = overlappedId;
    auto mapped = replay.benchToRecorded.find(call.handle);
    uint64_t recordedHandle = mapped == replay.benchToRecorded.end() ? call.handle : mapped->second;

    ReplayOutcome outcome = ReplayOutcome::Diverged;
    if (!replay.diverged) {
        const auto &calls = replay.recording.calls;
        std::string why;
        if (replay.next >= calls.size()) {
            replay.diverged = true;
            replay.divergedAt = calls.size() + 1;
            replay.recorded.clear();
        } else {
            const recording::Call &record = calls[replay.next];
            why = Mismatch(call, recordedHandle, args, record, replay, overlappedId);
            if (!why.empty()) {
                replay.diverged = true;
                replay.divergedAt = record.seq;
                replay.recorded = DescribeRecorded(record);
            }
        }
        if (replay.diverged) {
            std::vector<uint8_t> out;
            if (call.hasOut && call.out)
                out.assign(call.out, call.out + call.outCount);
            replay.came = Describe(call.fn, recordedHandle, args, call.hasOut, out, call.outCount);
            if (!why.empty())
                replay.came += " (" + why + ")";
        } else {
            outcome = ReplayOutcome::Answered;
            AnswerFrom(calls[replay.next++], call, overlappedId, bench, replay, answer);
        }
    }
    if (outcome == ReplayOutcome::Diverged)
        answer->status = call.otherError;
    if (std::strcmp(call.fn, "FT_ReleaseOverlapped") == 0) {
        // A record released may come back at the same address: it is a new record then.
        replay.overlappedIds.erase(call.overlapped);
        replay.queuedReads.erase(overlappedId);
    }
    return outcome;
}

}  // namespace

bool ReplayRunning(Family family)
{
    return running[FamilyIndex(family)].load(std::memory_order_acquire);
}

uint32_t AnswerFromReplay(Call &call, uint32_t otherError)
{
    FamilyReplay &replay = replays[FamilyIndex(call.family)];
    const CallIo &io = call.io;
    ReplayCall described;
    described.family = call.family;
    described.fn = CallName(call.family, call.record.call);
    described.handle = call.record.handle;
    for (uint8_t i = 0; i < io.inputCount; ++i)
        described.args.emplace_back(io.inputs[i].name, io.inputs[i].value);
    described.overlapped = io.overlapped;
    described.hasOut = io.handsOver;
    described.out = call.out;
    described.outCount = io.outCount;
    described.inBuffer = io.inBuffer;
    described.inCapacity = io.inRoom;
    described.deviceCapacity = io.devices ? io.deviceRoom : 0;
    described.otherError = otherError;

    ReplayAnswer answer;
    ReplayOutcome outcome =
        replay.active ? Replay(call.bench, replay, described, &answer) : ReplayOutcome::Diverged;
    if (!replay.active)
        answer.status = otherError;
    if (answer.timed) {
        // Other calls may go on meanwhile, as they would while the driver took its time. The
        // wait looks at the host's Ctrl-C between short sleeps and answers at once when one is
        // pending, so the command (and the host) can stop.
        call.lock.unlock();
        while (Clock::now() < answer.due && !HostInterruptPendingInProcess())
            std::this_thread::sleep_until(
                std::min(answer.due, Clock::now() + std::chrono::milliseconds(20)));
        call.lock.lock();
    }
    if (answer.inBuffer && !answer.in.empty()) {
        std::memcpy(answer.inBuffer, answer.in.data(), answer.in.size());
        call.In(answer.inBuffer, static_cast<uint32_t>(answer.in.size()));
    }
    for (uint8_t i = 0; i < io.resultCount; ++i) {
        int64_t value;
        if (recording::Find(answer.results, io.results[i].name, &value))
            io.results[i].set(io.results[i].to, value);
    }
    int64_t opened;
    if (recording::Find(answer.results, "handle", &opened)) {
        if (io.openedHandle)
            *io.openedHandle = reinterpret_cast<void *>(static_cast<uintptr_t>(opened));
        if (answer.status == 0)
            call.record.handle = static_cast<uint64_t>(opened);
    }
    for (size_t i = 0; io.fillDevice && i < answer.devices.size() && i < io.deviceRoom; ++i) {
        const recording::DeviceEntry &d = answer.devices[i];
        ListedDevice device;
        device.flags = d.Flags;
        device.type = d.Type;
        device.id = d.ID;
        device.locId = d.LocId;
        device.serialNumber = &d.SerialNumber;
        device.description = &d.Description;
        device.handle = d.ftHandle;
        io.fillDevice(io.devices, i, device);
    }
    // The transcript shows the call as the stand-in shows the same call answered by the device.
    ShapeArgs(call.family, described.fn, answer.status, described.args, answer.results,
              &call.record);
    call.record.wired = outcome == ReplayOutcome::Answered && io.handsOver;
    return answer.status;
}

void StartReplay(const std::string &file, recording::Recording recording,
                 const ReplayOptions &options)
{
    Family family;
    if (!RecordingFamily(recording, &family))
        return;
    int f = FamilyIndex(family);
    replays[f] = FamilyReplay();
    replays[f].active = true;
    replays[f].file = file;
    replays[f].recording = std::move(recording);
    replays[f].options = options;
    running[f].store(true, std::memory_order_release);
}

void EndReplays()
{
    for (int f = 0; f < kFamilyCount; ++f) {
        running[f].store(false, std::memory_order_release);
        replays[f] = FamilyReplay();
    }
}

ReplayStatus GetReplayStatus(Family family)
{
    const FamilyReplay &replay = replays[FamilyIndex(family)];
    ReplayStatus status;
    status.active = replay.active;
    status.file = replay.file;
    status.records = replay.recording.calls.size();
    status.answered = replay.next;
    status.diverged = replay.diverged;
    status.record = replay.divergedAt;
    status.recorded = replay.recorded;
    status.came = replay.came;
    status.cutShort = replay.recording.cutShort;
    status.honourTimes = replay.options.honourTimes;
    return status;
}

bool RecordingFamily(const recording::Recording &recording, Family *family)
{
    return ParseFamily(recording.header.family.c_str(), family);
}

std::vector<TranscriptEntry> RecordingTranscript(const recording::Recording &recording)
{
    Family family;
    std::vector<TranscriptEntry> transcript;
    if (!RecordingFamily(recording, &family))
        return transcript;
    for (const recording::Call &call : recording.calls)
        AppendMerged(&transcript, TranscriptEntryOf(family, call));
    return transcript;
}

}  // namespace simbench
