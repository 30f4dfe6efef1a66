// The scripted D3XX calls, console and wait of fake_d3xx_host.h.
#include "fake_d3xx_host.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <thread>

#include "host.h"
#include "host_interrupt.h"
#include "os_wait.h"

namespace fake {
namespace {

// Front step answers the next driver call. All of this state outlives a single test, so a test
// starts from Reset to avoid inheriting steps, log entries or blocks.
std::deque<Step> script;
std::vector<Call> calls;
std::string console;
bool interruptPending = false;
uint32_t incompletePause = 0;
// Holds every block handed out and not yet freed. A persistent block stays in this set too, so it
// counts in both totals.
std::set<void *> hostBlocks;
std::set<void *> persistentBlocks;

// Takes the next step for fn, or fails the test when the script holds another call or none.
Step Next(const char *fn)
{
    // The failure answers here and below are made up on the spot and leave the script as it was,
    // so StepsLeft still counts the step that was not taken.
    if (script.empty()) {
        ADD_FAILURE() << fn << " called with no step left in the script";
        return Step{fn, FT3_NOT_SUPPORTED, {}, 0, 1};
    }
    // Copied before the count drops, because pop_front destroys the original.
    Step step = script.front();
    if (step.fn != fn) {
        ADD_FAILURE() << fn << " called where the script expects " << step.fn;
        return Step{fn, FT3_NOT_SUPPORTED, {}, 0, 1};
    }
    // A step with repeat 3 goes 3, 2, 1 and leaves the script on its third call; repeat must start
    // at 1 or more.
    if (--script.front().repeat == 0) {
        script.pop_front();
    }
    return step;
}

// A negative count means the step gave none, so the caller's own figure is used; an explicit 0 is
// reported as 0.
uint32_t Transferred(const Step &step, uint32_t delivered)
{
    return step.transferred < 0 ? delivered : static_cast<uint32_t>(step.transferred);
}

}  // namespace

void Reset()
{
    script.clear();
    calls.clear();
    console.clear();
    interruptPending = false;
    incompletePause = 0;
    // Frees what the code under test still holds, persistent blocks included, so a test must check
    // HostBlocksHeld before this and not use those pointers afterwards.
    for (void *block : hostBlocks) {
        std::free(block);
    }
    hostBlocks.clear();
    persistentBlocks.clear();
}

void SetInterruptPending(bool pending) { interruptPending = pending; }
void SetIncompletePauseMicroseconds(uint32_t microseconds) { incompletePause = microseconds; }
size_t HostBlocksHeld() { return hostBlocks.size(); }
size_t PersistentBlocks() { return persistentBlocks.size(); }

// Replaces any steps left over; the log and the console text stay.
void Script(const std::vector<Step> &steps) { script.assign(steps.begin(), steps.end()); }

const std::vector<Call> &Calls() { return calls; }

std::vector<std::string> CallNames()
{
    std::vector<std::string> names;
    for (const Call &call : calls) {
        names.push_back(call.fn);
    }
    return names;
}

const std::string &Console() { return console; }

size_t StepsLeft() { return script.size(); }

// Lays out each word low byte first: 0x1234 becomes 34 12.
std::vector<uint8_t> Words(const std::vector<uint16_t> &words)
{
    std::vector<uint8_t> bytes;
    for (uint16_t word : words) {
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

}  // namespace fake

using fake::Call;
using fake::Step;

extern "C" {

uint32_t FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                      uint32_t *transferred, OVERLAPPED *overlapped)
{
    Call call;
    call.fn = "FT_WritePipe";
    call.handle = handle;
    call.pipe = pipe;
    call.length = length;
    // The bytes are copied, so the log keeps what was sent even if the caller reuses its buffer.
    call.out.assign(buffer, buffer + length);
    call.overlapped = overlapped;
    // Logged before the script is asked, so a call without a matching step still shows in the log.
    fake::calls.push_back(call);
    Step step = fake::Next("FT_WritePipe");
    *transferred = fake::Transferred(step, step.status == FT3_OK ? length : 0);
    return step.status;
}

uint32_t FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                     uint32_t *transferred, OVERLAPPED *overlapped)
{
    Call call;
    call.fn = "FT_ReadPipe";
    call.handle = handle;
    call.pipe = pipe;
    call.length = length;
    call.overlapped = overlapped;
    fake::calls.push_back(call);
    Step step = fake::Next("FT_ReadPipe");
    // At most length bytes are delivered: a step with 8 bytes answers a read of 4 with its first
    // 4, and a repeated step starts again from its first byte. The status plays no part, so a
    // failing step can deliver data too.
    uint32_t delivered = static_cast<uint32_t>(step.bytes.size()) < length
                             ? static_cast<uint32_t>(step.bytes.size())
                             : length;
    if (delivered > 0) {
        std::memcpy(buffer, step.bytes.data(), delivered);
    }
    *transferred = fake::Transferred(step, delivered);
    return step.status;
}

// Delivers no data itself. Without an explicit count in the step it reports 0, even on success, so
// a test of a finished transfer scripts the count.
uint32_t FT_GetOverlappedResult(FT_HANDLE handle, OVERLAPPED *overlapped, uint32_t *transferred,
                                int32_t wait)
{
    Call call;
    call.fn = "FT_GetOverlappedResult";
    call.handle = handle;
    call.overlapped = overlapped;
    call.wait = wait;
    fake::calls.push_back(call);
    Step step = fake::Next("FT_GetOverlappedResult");
    *transferred = fake::Transferred(step, 0);
    if (step.status == FT3_IO_INCOMPLETE && fake::incompletePause > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(fake::incompletePause));
    }
    return step.status;
}

uint32_t FT_AbortPipe(FT_HANDLE handle, uint8_t pipe)
{
    Call call;
    call.fn = "FT_AbortPipe";
    call.handle = handle;
    call.pipe = pipe;
    fake::calls.push_back(call);
    return fake::Next("FT_AbortPipe").status;
}

uint32_t FT_InitializeOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped)
{
    Call call;
    call.fn = "FT_InitializeOverlapped";
    call.handle = handle;
    call.overlapped = overlapped;
    static const OVERLAPPED zero = {};
    // Compared at the time of the call, since the log keeps only the pointer and the record may
    // change later.
    call.overlappedWasZero = std::memcmp(overlapped, &zero, sizeof zero) == 0;
    fake::calls.push_back(call);
    return fake::Next("FT_InitializeOverlapped").status;
}

uint32_t FT_ReleaseOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped)
{
    Call call;
    call.fn = "FT_ReleaseOverlapped";
    call.handle = handle;
    call.overlapped = overlapped;
    fake::calls.push_back(call);
    return fake::Next("FT_ReleaseOverlapped").status;
}

int mexPrintf(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Long text is cut to 1023 characters here while the return value is the full length: 1500
    // characters append 1023 and return 1500.
    fake::console += text;
    return length;
}

void *mxCalloc(size_t count, size_t size)
{
    void *block = std::calloc(count, size);
    fake::hostBlocks.insert(block);
    return block;
}

void mxFree(void *block)
{
    EXPECT_EQ(fake::persistentBlocks.count(block), 0u) << "a persistent block was freed";
    // The erase gives 1 only for a block still held, so a second mxFree of the same block also
    // fails the test.
    EXPECT_EQ(fake::hostBlocks.erase(block), 1u) << "mxFree of a block mxCalloc did not give";
    std::free(block);
}

void mexMakeMemoryPersistent(void *block)
{
    EXPECT_EQ(fake::hostBlocks.count(block), 1u) << "made persistent a block mxCalloc did not give";
    fake::persistentBlocks.insert(block);
}

}  // extern "C"

bool HostInterruptPending() { return fake::interruptPending; }

// Returns at once and takes no script step. The wait goes into the same log as the driver calls,
// which lets a test check its place among them.
void OsWaitMicroseconds(uint64_t microseconds)
{
    Call call;
    call.fn = "wait";
    call.microseconds = microseconds;
    fake::calls.push_back(call);
}

// The stream queue's pause while it awaits aborted reads: a real pause, so a bounded wait stays
// bounded in time.
void OsSleepMilliseconds(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
