// The waits and interrupt query of fake_os.h.
#include "fake_os.h"

#include <cstdint>

#include "host_interrupt.h"
#include "os_wait.h"
#include "scripted_driver.h"

namespace fakeos {
namespace {

bool interruptPending = false;

// Both wait forms pass "wait" here, so the log cannot tell them apart. A wait is only logged,
// never answered, so it uses up no step of the script.
void LogWait(const char *fn, uint64_t microseconds)
{
    scripted::Call call;
    call.fn = fn;
    call.microseconds = microseconds;
    scripted::Log(call);
}

}  // namespace

void SetInterruptPending(bool pending) { interruptPending = pending; }

}  // namespace fakeos

bool HostInterruptPending() { return fakeos::interruptPending; }

void OsWaitMicroseconds(uint64_t microseconds) { fakeos::LogWait("wait", microseconds); }
void OsWaitMicrosecondsPlain(uint64_t microseconds) { fakeos::LogWait("wait", microseconds); }
void OsSleepMilliseconds(uint32_t milliseconds)
{
    // Widened before multiplying, as 32 bits would wrap from 4294968 ms on; 5 ms is logged as
    // 5000.
    fakeos::LogWait("sleep", uint64_t{milliseconds} * 1000);
}
