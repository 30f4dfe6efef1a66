// The call log and script of scripted_driver.h.
#include "scripted_driver.h"

#include <cstring>
#include <deque>

#include "faults.h"

namespace scripted {
namespace {

std::deque<Step> script;
StepSource source = nullptr;
std::vector<Call> calls;
bool keepLog = true;

}  // namespace

void Reset()
{
    script.clear();
    source = nullptr;
    calls.clear();
    keepLog = true;
}

void KeepLog(bool keep) { keepLog = keep; }

// Replaces any steps left over but keeps the source, which Answer asks first while one is set.
void Script(const std::vector<Step> &steps) { script.assign(steps.begin(), steps.end()); }

void AnswerFrom(StepSource newSource) { source = newSource; }

const std::vector<Call> &Calls() { return calls; }

std::vector<std::string> CallNames()
{
    std::vector<std::string> names;
    for (const Call &call : calls) {
        names.push_back(call.fn);
    }
    return names;
}

size_t StepsLeft() { return script.size(); }

void Log(const Call &call)
{
    if (keepLog) {
        calls.push_back(call);
    }
}

Step Answer(const Call &call, uint32_t unscriptedStatus)
{
    Log(call);
    // A source answers alone: the script keeps its steps, and StepsLeft does not change.
    if (source != nullptr) {
        return source(call);
    }
    if (script.empty()) {
        support::ReportFault(call.fn + " called with no step left in the script");
        return Step{call.fn.c_str(), unscriptedStatus, {}, 0};
    }
    // The step stays at the front on a mismatch, so a later call of the expected name can still
    // take it.
    if (script.front().fn != call.fn) {
        support::ReportFault(call.fn + " called where the script expects " + script.front().fn);
        return Step{call.fn.c_str(), unscriptedStatus, {}, 0};
    }
    // Copied before the pop destroys it. A step with repeat 3 answers three calls and leaves the
    // script on the third.
    Step step = script.front();
    if (--script.front().repeat == 0) {
        script.pop_front();
    }
    return step;
}

uint32_t Reported(const Step &step, uint32_t honest)
{
    // With 8 honest bytes, -1 reports 8 and 20 reports 20, so a step can claim more than was
    // delivered.
    return step.transferred < 0 ? honest : static_cast<uint32_t>(step.transferred);
}

uint32_t Deliver(const Step &step, void *buffer, uint32_t room)
{
    // Bytes beyond the room are dropped: 10 bytes into room for 4 copy 4. With nothing to copy,
    // buffer is not touched and may be null.
    uint32_t count = step.bytes.size() < room ? static_cast<uint32_t>(step.bytes.size()) : room;
    if (count > 0) {
        std::memcpy(buffer, step.bytes.data(), count);
    }
    return count;
}

std::vector<uint8_t> Words(const std::vector<uint16_t> &words)
{
    std::vector<uint8_t> bytes;
    for (uint16_t word : words) {
        // Low byte first: 0x1234 becomes 0x34, 0x12.
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

}  // namespace scripted
