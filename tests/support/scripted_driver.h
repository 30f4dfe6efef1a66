// The part both families' scripted fake drivers (fake_d3xx.h, fake_d2xx.h) share: the log of the
// calls the code under test made and the script that answers them, one step per call. A step is
// taken from a list the test wrote, each step naming the call it answers, or made on the spot by
// a source function from the call itself: a model of the bridge, or a fuzzer's input. A call the
// list does not hold is a fault (faults.h) and gets the family's error status, never a silent
// success. Nothing here knows a family's types, so both fakes build on it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace scripted {

struct Step {
    Step(const char *call, uint32_t callStatus = 0, std::vector<uint8_t> delivered = {},
         int64_t reported = -1, uint32_t times = 1, uint64_t handedBack = 0)
        : fn(call), status(callStatus), bytes(std::move(delivered)), transferred(reported),
          repeat(times), value(handedBack)
    {
    }
    std::string fn;              // the call this step answers
    uint32_t status;             // what the call returns
    std::vector<uint8_t> bytes;  // copied into the caller's buffer (at most what it has room for)
    // The count reported through the call's count pointer; -1 = the honest count (the bytes or
    // records delivered, a write's whole length, or, where nothing is counted, left alone).
    int64_t transferred;
    uint32_t repeat;  // the step answers this many consecutive calls
    uint64_t value;   // what else the call hands back: a handle, a driver version, a latency
};

struct Call {
    std::string fn;  // the driver call, or "wait" / "sleep" for the operating system's waits
    void *handle = nullptr;
    uint8_t pipe = 0;                 // the pipe, or the FIFO index of the calls that take one
    uint32_t length = 0;              // bytes asked for, handed over, or room for records
    std::vector<uint8_t> out;         // the bytes handed over (writes)
    void *buffer = nullptr;           // the caller's buffer a read fills
    void *overlapped = nullptr;       // the overlapped record of a D3XX pipe call
    int64_t timeoutMs = -1;           // the time-out of a Linux/macOS D3XX pipe call; -1: none
    bool overlappedWasZero = false;   // FT_InitializeOverlapped: the record arrived all zero
    int32_t wait = -1;                // FT_GetOverlappedResult: the wait flag
    uint64_t microseconds = 0;        // the waits
    std::vector<uint64_t> arguments;  // the call's other arguments, in order
};

using StepSource = Step (*)(const Call &call);

// Clears the script, the source and the call log, and keeps the log again.
void Reset();
// Whether calls go into the log: a source that keeps its own record of a million polls, or a
// fuzzer that reads none, leaves it off.
void KeepLog(bool keep);
void Script(const std::vector<Step> &steps);
// Every further call is answered by source (nullptr: by the script again).
void AnswerFrom(StepSource source);

const std::vector<Call> &Calls();
std::vector<std::string> CallNames();  // the calls' names in order
size_t StepsLeft();                    // steps the code under test never asked for

// Logs the call and answers it: the source's step, or the script's next step, which must name
// this call; otherwise a fault and a step with unscriptedStatus.
Step Answer(const Call &call, uint32_t unscriptedStatus);
// Logs a call that takes no answer (a wait).
void Log(const Call &call);

// The step's reported count, or honest when it reports none of its own.
uint32_t Reported(const Step &step, uint32_t honest);
// Copies at most room bytes of the step into buffer; returns how many it copied.
uint32_t Deliver(const Step &step, void *buffer, uint32_t room);

std::vector<uint8_t> Words(const std::vector<uint16_t> &words);  // little-endian bytes

// Plain records (device-list entries) as the bytes a step delivers.
template <typename Record> std::vector<uint8_t> Bytes(const std::vector<Record> &records)
{
    const uint8_t *first = reinterpret_cast<const uint8_t *>(records.data());
    return std::vector<uint8_t>(first, first + records.size() * sizeof(Record));
}

}  // namespace scripted
