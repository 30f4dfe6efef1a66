// Blocking waits on the calling thread; see os_wait.h.
#include "os_wait.h"

#ifdef _WIN32
#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Relative due times are signed 64-bit counts of 100 ns; longer waits are cut to the largest.
constexpr uint64_t kMaxHundredNanoseconds = static_cast<uint64_t>(INT64_MAX);

uint64_t HundredNanoseconds(uint64_t microseconds)
{
    return microseconds > kMaxHundredNanoseconds / 10u ? kMaxHundredNanoseconds
                                                       : microseconds * 10u;
}

int64_t CounterNow()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// Performance-counter ticks as 100 ns units, without overflowing for long waits.
uint64_t TicksToHundredNanoseconds(int64_t ticks, int64_t frequency)
{
    uint64_t whole = static_cast<uint64_t>(ticks / frequency);
    uint64_t part = static_cast<uint64_t>(ticks % frequency);
    return whole * 10000000u + part * 10000000u / static_cast<uint64_t>(frequency);
}

// One wait on the timer; with no timer at all, a plain sleep of whole milliseconds rounded up.
void WaitOnce(HANDLE timer, uint64_t hundredNanoseconds)
{
    LARGE_INTEGER dueTime;
    dueTime.QuadPart = -static_cast<LONGLONG>(hundredNanoseconds);
    if (timer != nullptr && SetWaitableTimer(timer, &dueTime, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(timer, INFINITE);
        return;
    }
    uint64_t milliseconds = (hundredNanoseconds + 9999u) / 10000u;
    Sleep(milliseconds >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(milliseconds));
}

}  // namespace

void OsWaitMicroseconds(uint64_t microseconds)
{
    const uint64_t wanted = HundredNanoseconds(microseconds);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const int64_t start = CounterNow();
    // Systems before Windows 10 1803 refuse the high-resolution flag: the plain timer then.
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr,
                                          CREATE_WAITABLE_TIMER_MANUAL_RESET |
                                              CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    }
    // A timer may fire a little before its due time; the counter decides, and the rest is waited.
    for (;;) {
        uint64_t elapsed = TicksToHundredNanoseconds(CounterNow() - start, frequency.QuadPart);
        if (elapsed >= wanted) {
            break;
        }
        WaitOnce(timer, wanted - elapsed);
    }
    if (timer != nullptr) {
        CloseHandle(timer);
    }
}

void OsWaitMicrosecondsPlain(uint64_t microseconds)
{
    // The four timer calls as they are; their results are not examined.
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    LARGE_INTEGER dueTime;
    dueTime.QuadPart = -static_cast<LONGLONG>(HundredNanoseconds(microseconds));
    SetWaitableTimer(timer, &dueTime, 0, nullptr, nullptr, FALSE);
    WaitForSingleObject(timer, INFINITE);
    CloseHandle(timer);
}

// Sleep(1) lasts a whole system tick (~15.6 ms by default): the polling loops' 1 ms sleeps take
// the settling wait's timer instead.
void OsSleepMilliseconds(uint32_t milliseconds)
{
    OsWaitMicroseconds(static_cast<uint64_t>(milliseconds) * 1000u);
}

#else
#include <cerrno>
#include <ctime>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

void SleepUntilMonotonic(uint64_t nanoseconds)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    uint64_t total = static_cast<uint64_t>(deadline.tv_nsec) + nanoseconds % 1000000000u;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000u + total / 1000000000u);
    deadline.tv_nsec = static_cast<long>(total % 1000000000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

uint64_t Nanoseconds(uint64_t microseconds)
{
    // Beyond about 584 years the nanosecond count would wrap; no caller comes near it.
    constexpr uint64_t kMaxMicroseconds = UINT64_MAX / 1000u;
    return (microseconds > kMaxMicroseconds ? kMaxMicroseconds : microseconds) * 1000u;
}

}  // namespace

void OsWaitMicroseconds(uint64_t microseconds)
{
#ifdef __linux__
    // The kernel may defer a wake-up by the thread's timer slack (50 us by default). The host's
    // thread gets its own slack back after the wait.
    int previousSlack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    bool lowered = previousSlack > 1 && prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
    SleepUntilMonotonic(Nanoseconds(microseconds));
    if (lowered) {
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previousSlack), 0, 0, 0);
    }
#else
    SleepUntilMonotonic(Nanoseconds(microseconds));
#endif
}

void OsWaitMicrosecondsPlain(uint64_t microseconds)
{
    SleepUntilMonotonic(Nanoseconds(microseconds));
}

void OsSleepMilliseconds(uint32_t milliseconds)
{
    SleepUntilMonotonic(static_cast<uint64_t>(milliseconds) * 1000000u);
}
#endif
