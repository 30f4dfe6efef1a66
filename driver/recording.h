// The recording format of the driver-call taps (docs/recording.md): JSON Lines, a header line and
// one line per driver call. The taps encode with it; the bench decodes with it to load and replay a
// recording. Everything a line holds is kept here in plain records, so neither side touches JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace recording {

constexpr const char *kFormatName = "ftbridge-recording";
constexpr int kFormatVersion = 1;

struct Header {
    std::string family;          // "usb3" (D3XX) or "usb2" (D2XX)
    std::string library;         // the driver library the tap forwarded to
    std::string host;            // the machine's name
    std::string start;           // UTC start time, ISO 8601 with microseconds
    uint64_t payloadBudget = 0;  // payload bytes the tap keeps in all; lengths are always kept
};

// One device-list entry as the driver returned it (the text fields up to their first zero).
struct DeviceEntry {
    uint32_t Flags = 0;
    uint32_t Type = 0;
    uint32_t ID = 0;
    uint32_t LocId = 0;
    std::string SerialNumber;
    std::string Description;
    uint64_t ftHandle = 0;
};

using Values = std::vector<std::pair<std::string, int64_t>>;

struct Call {
    uint64_t seq = 0;         // 1, 2, 3 ... in the order the calls returned
    uint64_t timeUs = 0;      // from the tap's start to the call's entry
    uint64_t durationUs = 0;  // from entry to return
    std::string fn;
    uint64_t handle = 0;  // the handle argument; 0 for calls that take none
    Values args;          // scalar arguments, in call order, by parameter name
    uint32_t status = 0;
    bool hasOut = false;  // the call hands bytes to the driver
    uint64_t outLength = 0;
    std::vector<uint8_t> out;  // the first bytes handed over (all of them within the budget)
    bool hasIn = false;        // the call delivers bytes to the caller
    uint64_t inLength = 0;
    std::vector<uint8_t> in;
    Values results;  // values returned through pointers, by parameter name
    bool hasDevices = false;
    std::vector<DeviceEntry> devices;

    bool OutComplete() const { return out.size() == outLength; }
    bool InComplete() const { return in.size() == inLength; }
};

// The value named `name` in `values`; false when there is none.
bool Find(const Values &values, const char *name, int64_t *value);

std::string EncodeHeader(const Header &header);  // one line, without its newline
std::string EncodeCall(const Call &call);

// Empty text on success, else why the line is refused.
std::string DecodeHeader(const std::string &line, Header *header);
std::string DecodeCall(const std::string &line, Call *call);

struct Recording {
    Header header;
    std::vector<Call> calls;
    // The last line had no newline: the call in flight when the recording host stopped. It is
    // left out.
    bool cutShort = false;
};

// What a reader takes at most: a file (the default payload budget, 64 MiB, written as hex, with
// room for millions of calls) and one line (any call of a recording made with that budget).
constexpr size_t kMaxRecordingBytes = size_t{1} << 30;
constexpr size_t kMaxLineBytes = size_t{1} << 28;
// The latest call time and the longest duration a recording may give (2^53 us, 285 years, every
// value exact in a double): beyond it no tap wrote it, and the replay's time arithmetic stays
// far from the 64-bit range.
constexpr uint64_t kMaxRecordedMicroseconds = uint64_t{1} << 53;

// Reads a whole recording: a regular file of at most kMaxRecordingBytes, no line longer than
// kMaxLineBytes. Empty text on success, else why it is refused, naming the line; a refused
// recording leaves *recording untouched. Throws nothing.
std::string ReadRecording(const std::string &path, Recording *recording);

// The calls a family's recording may hold: "usb3" the D3XX calls of both of the vendor's forms
// (Windows and Linux/macOS, driver_calls.h), "usb2" the D2XX calls: what either system's tap
// exports.
std::vector<std::string> FamilyCalls(const std::string &family);
bool IsFamilyCall(const std::string &family, const std::string &fn);

// A D3XX pipe call as the same transfer whichever form made it, so that a recording made on one
// system replays on the other: FT_WritePipe / FT_ReadPipe without a record (Windows), with a
// time-out (Linux, macOS) and FT_WritePipeEx / FT_ReadPipeEx on FIFO 0 are one blocking transfer
// on pipe 0x02 / 0x82; FT_ReadPipe with a record (Windows) and FT_ReadPipeAsync on FIFO 0 are one
// queued read. A FIFO index other than 0 stays as it is (pipe 0x100 + index), matching nothing
// of the other form.
struct PipeTransfer {
    bool write = false;
    bool queued = false;
    int64_t pipe = 0;  // 0x02 or 0x82 for FIFO 0
    int64_t length = 0;
    int64_t overlapped = 0;   // the record's name; 0 for a blocking transfer
    bool hasTimeout = false;  // the Linux and macOS blocking calls carry one
    int64_t timeoutMs = 0;
};
// False when `fn` is no pipe transfer (or its arguments are not those its row names).
bool DescribePipeTransfer(const std::string &fn, const Values &args, PipeTransfer *transfer);
// Whether two descriptions are the same transfer; time-outs count only where both carry one.
bool SameTransfer(const PipeTransfer &a, const PipeTransfer &b);

}  // namespace recording
