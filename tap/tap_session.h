// What both driver-call taps share: on first use, load the driver library named by the tap's
// environment variable and resolve its calls, open the recording and write its header; then append
// one line per call, in the file before the call returns, so that a host that dies, even killed
// outright, loses at most the call in flight. A tap that cannot load its target or write its
// recording says so once on stderr and from then on answers every call with a failure status
// instead of forwarding it (no call goes unrecorded).
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "driver_calls.h"
#include "recording.h"

namespace tap {

// What tells one tap from the other.
struct TapNames {
    const char *tapName;          // "ftd3xx_tap", the prefix of its stderr lines and default file
    const char *family;           // "usb3" or "usb2"
    const char *libraryVariable;  // names the target library
    const char *fileVariable;     // names the recording
    const char *budgetVariable;   // payload bytes to keep
    const char *const *calls;     // the target's calls, resolved on first use
    size_t callCount;
};

// Payload bytes a recording keeps unless the budget variable says otherwise.
constexpr uint64_t kDefaultPayloadBudget = 64ull << 20;

// The recording file. The tap maps it into memory a chunk at a time and copies each line there:
// a copied line is in the file (the system's file cache) at once, so a host that is killed keeps
// every call that returned, at no system call per line. A chunk's room is reserved in the file
// before it is mapped, so a full disk fails a call rather than fault at a later copy. At the
// host's exit the file is cut to its lines; a host killed outright leaves the unused rest of the
// last chunk as zero bytes, which a reader skips.
struct RecordingFile {
#ifdef _WIN32
    void *handle = nullptr;
#else
    int fd = -1;
#endif
    long owner = 0;  // the process that opened it: a forked child that exits leaves it alone
    char *chunk = nullptr;
    uint64_t chunkStart = 0;  // the mapped chunk's offset in the file
    size_t chunkSize = 0;
    // False once the file is cut at the host's exit, or when it cannot be mapped: lines are
    // then written to it directly.
    bool mapped = true;
    uint64_t length = 0;          // bytes of lines in the file
    size_t chunkBytes = 4 << 20;  // a multiple of the system's mapping granularity (64 KiB)
};

struct Session {
    std::mutex mutex;
    bool started = false;
    bool working = false;
    std::vector<void *> functions;  // the target's calls, in the order of TapNames::calls
    RecordingFile file;
    std::string path;
    std::string line;  // the line being written, its room kept from call to call
    uint64_t nextSeq = 1;
    std::chrono::steady_clock::time_point start;
    uint64_t budgetLeft = 0;
    // Overlapped records are named 1, 2, ... in the order the caller first hands them over, so a
    // recording compares across runs; a read queued on one remembers where its bytes will land.
    std::map<const void *, int64_t> overlappedIds;
    int64_t nextOverlappedId = 1;
    std::map<const void *, const uint8_t *> queuedReads;
};

// Starts the session on its first call. True when the tap works; false when it cannot (its reason
// already on stderr).
bool Ready(Session &session, const TapNames &names);

// The name of an overlapped record (0 for none); a record not seen before gets the next name.
int64_t OverlappedId(Session &session, const void *overlapped);
void ForgetOverlapped(Session &session, const void *overlapped);
void QueueRead(Session &session, const void *overlapped, const uint8_t *buffer);
// The buffer of the read queued on the record; null when none. The read is taken off the queue.
const uint8_t *TakeQueuedRead(Session &session, const void *overlapped);

// Opens the recording named by the file variable: replaced if it is there, never through a
// symbolic link, private to the user (0600), and held so that no other tap writes it too. Empty
// text on success, else the reason.
std::string OpenNamedRecording(Session &session, const std::string &path);
// Opens a new recording in the user's private folder in the temporary folder, under a name that
// nobody can guess or take first; session.path is the file, or the folder when it fails.
std::string OpenDefaultRecording(Session &session, const TapNames &names,
                                 std::chrono::system_clock::time_point now);
// Appends `size` bytes to the recording; false (errno set) when they could not all be written.
bool WriteRecording(RecordingFile &file, const char *bytes, size_t size);
// Cuts the file to its lines (at the host's exit); lines that still come are written directly.
void CloseRecording(RecordingFile &file);

// A call's record as a recording line with its newline, appended to `line`: the very text
// recording::EncodeCall gives, written without building a JSON document.
void EncodeCallLine(const recording::Call &call, std::string *line);

// Appends one record: gives it the next sequence number and keeps as much of its payload as the
// budget still allows. False when the line could not be written; the tap stops working then.
bool Append(Session &session, const TapNames &names, recording::Call *call);

// A call in progress: its record, filled as the call goes, and the moment it was entered.
struct TapCall {
    recording::Call record;
    std::chrono::steady_clock::time_point entered;
};
TapCall Begin(const Session &session, const char *fn, const void *handle);
// Ends a call: its duration, then its record. Returns `status`, or `failure` when the record could
// not be written.
uint32_t Finish(Session &session, const TapNames &names, TapCall *call, uint32_t status,
                uint32_t failure);

// Bytes at `bytes` (none when null) as a record's payload.
std::vector<uint8_t> Bytes(const void *bytes, size_t count);

// The typed entry point of resolved call `index`.
template <typename Fn> Fn Function(const Session &session, size_t index)
{
    Fn fn;
    static_assert(sizeof fn == sizeof(void *), "a function pointer fits a data pointer");
    void *address = session.functions[index];
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

// A call's scalar arguments as its record keeps them, named by the call's row in the list of
// driver calls: one value for each name, in the row's order.
template <auto call, typename... Given> recording::Values Args(Given... given)
{
    constexpr const driver::CallNames &names = driver::NamesOf(call);
    static_assert(sizeof...(Given) == driver::ArgCount(names),
                  "one value for each argument the call's row names");
    const std::array<int64_t, sizeof...(Given)> values = {static_cast<int64_t>(given)...};
    recording::Values args;
    for (size_t i = 0; i < values.size(); ++i)
        args.emplace_back(names.args[i], values[i]);
    return args;
}

// The value a call hands back, as its record keeps it, named by the call's row.
template <auto call, typename Value> recording::Values Result(Value value)
{
    constexpr const driver::CallNames &names = driver::NamesOf(call);
    static_assert(driver::ResultCount(names) == 1, "the call's row names one result");
    return {{names.results[0], static_cast<int64_t>(value)}};
}

// A device record of either family (both vendors' records share these fields) as a recording
// keeps it; the text fields may fill their arrays with no terminating zero.
template <typename Record> recording::DeviceEntry DeviceEntryOf(const Record &record)
{
    recording::DeviceEntry entry;
    entry.Flags = record.Flags;
    entry.Type = record.Type;
    entry.ID = record.ID;
    entry.LocId = record.LocId;
    entry.SerialNumber.assign(record.SerialNumber,
                              strnlen(record.SerialNumber, sizeof record.SerialNumber));
    entry.Description.assign(record.Description,
                             strnlen(record.Description, sizeof record.Description));
    entry.ftHandle = record.ftHandle;
    return entry;
}

// What a device-list fetch (`call`) handed back: the count, and the records that fit the caller's
// room.
template <auto listCall, typename Record>
void RecordDeviceList(TapCall *call, const Record *list, uint32_t room, const uint32_t *count)
{
    if (!count)
        return;
    call->record.results = Result<listCall>(*count);
    call->record.hasDevices = list != nullptr;
    for (uint32_t i = 0; list && i < std::min(room, *count); ++i)
        call->record.devices.push_back(DeviceEntryOf(list[i]));
}

// One tap library's front: its names, its session and its "other error" status, with the steps
// every exported call takes. Each tap keeps one that is never destroyed, so a call made while the
// host exits still finds its session.
template <typename CallIndex> struct Front {
    Front(const TapNames &tapNames, uint32_t otherErrorStatus, uint32_t notFoundStatus)
        : names(tapNames), otherError(otherErrorStatus), notFound(notFoundStatus)
    {
    }

    // Starts the session on the first call; false when the tap cannot work.
    bool Working() { return Ready(session, names); }
    template <typename Fn> Fn Target(CallIndex index)
    {
        return Function<Fn>(session, static_cast<size_t>(index));
    }
    // A call's record, named from the one list by the same index that finds its target.
    TapCall Begin(CallIndex index, const void *handle)
    {
        return tap::Begin(session, names.calls[static_cast<size_t>(index)], handle);
    }
    uint32_t Finish(TapCall *call, uint32_t status) { return Finish(call, status, otherError); }
    uint32_t Finish(TapCall *call, uint32_t status, uint32_t failure)
    {
        return tap::Finish(session, names, call, status, failure);
    }

    // The device-list calls, alike in both families; a tap that cannot work finds no device.
    template <typename Fn> uint32_t CountDevices(uint32_t *count)
    {
        if (!Working())
            return notFound;
        TapCall call = Begin(CallIndex::FT_CreateDeviceInfoList, nullptr);
        uint32_t status = Target<Fn>(CallIndex::FT_CreateDeviceInfoList)(count);
        if (count)
            call.record.results = Result<CallIndex::FT_CreateDeviceInfoList>(*count);
        return Finish(&call, status, notFound);
    }
    template <typename Fn, typename Record> uint32_t ListDevices(Record *list, uint32_t *count)
    {
        if (!Working())
            return notFound;
        TapCall call = Begin(CallIndex::FT_GetDeviceInfoList, nullptr);
        // The count going in is the room in the caller's array.
        uint32_t room = count ? *count : 0;
        call.record.args = Args<CallIndex::FT_GetDeviceInfoList>(room);
        uint32_t status = Target<Fn>(CallIndex::FT_GetDeviceInfoList)(list, count);
        RecordDeviceList<CallIndex::FT_GetDeviceInfoList>(&call, list, room, count);
        return Finish(&call, status, notFound);
    }

    const TapNames &names;
    const uint32_t otherError;
    const uint32_t notFound;
    Session session;
};

}  // namespace tap
