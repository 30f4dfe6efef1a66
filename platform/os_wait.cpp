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

// How long before its deadline the settling wait stops sleeping and watches the counter, in
// 100 ns. Under wine no timer wait, however short, ended sooner than about 1.1 ms (and 1.2-1.4 ms
// for 1 ms asked), so a wait of up to 1.2 ms is watched throughout; no Windows PC was measured.
// The plain timer wakes on the next system tick (15.6 ms by default).
constexpr uint64_t kWatchedHighResolution = 12000;
constexpr uint64_t kWatchedPlainTimer = 160000;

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

// Waits `wanted` (100 ns units) by the counter: sleeps on a timer while more than the watched
// time remains (a timer may also fire a little early; the counter decides), then, when `watch`
// is set, spins on the counter for the rest. The timer is made only when there is something to
// sleep, and closed before the watch: creating and closing one cost microseconds of their own.
void WaitByCounter(uint64_t wanted, bool watch)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const int64_t start = CounterNow();
    auto remaining = [&]() -> uint64_t {
        uint64_t elapsed = TicksToHundredNanoseconds(CounterNow() - start, frequency.QuadPart);
        return elapsed >= wanted ? 0 : wanted - elapsed;
    };
    if (wanted > (watch ? kWatchedHighResolution : 0)) {
        // Systems before Windows 10 1803 refuse the high-resolution flag: the plain timer then.
        uint64_t watched = kWatchedHighResolution;
        HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr,
                                              CREATE_WAITABLE_TIMER_MANUAL_RESET |
                                                  CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                              TIMER_ALL_ACCESS);
        if (timer == nullptr) {
            timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
            watched = kWatchedPlainTimer;
        }
        if (!watch) {
            watched = 0;
        }
        for (uint64_t rest = remaining(); rest > watched; rest = remaining()) {
            WaitOnce(timer, rest - watched);
        }
        if (timer != nullptr) {
            CloseHandle(timer);
        }
    }
    while (remaining() != 0) {
        YieldProcessor();
    }
}

}  // namespace

void OsWaitMicroseconds(uint64_t microseconds)
{
    WaitByCounter(HundredNanoseconds(microseconds), true);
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
// the settling wait's timer instead, without its watch on the counter.
void OsSleepMilliseconds(uint32_t milliseconds)
{
    WaitByCounter(HundredNanoseconds(static_cast<uint64_t>(milliseconds) * 1000u), false);
}

#else
#include <cerrno>
#include <ctime>
#ifdef __linux__
#include <sys/prctl.h>
#endif

// Without clock_nanosleep (macOS; or asked for, to exercise this form on Linux) the deadline is
// slept to with relative sleeps of what remains of it.
#if defined(__APPLE__) && !defined(FTBRIDGE_PORTABLE_WAITS)
#define FTBRIDGE_PORTABLE_WAITS
#endif

namespace {

constexpr uint64_t kNanosecondsPerSecond = 1000000000u;

// How long before its deadline the settling wait stops sleeping and watches the clock: more than
// the usual lateness of a wake-up at 1 ns slack on a loaded machine (median ~65 us here).
constexpr uint64_t kWatchedNanoseconds = 100000;

uint64_t MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNanosecondsPerSecond +
           static_cast<uint64_t>(now.tv_nsec);
}

timespec AsTimespec(uint64_t nanoseconds)
{
    timespec value{};
    value.tv_sec = static_cast<time_t>(nanoseconds / kNanosecondsPerSecond);
    value.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
    return value;
}

// Sleeps until the monotonic clock reads at least `deadline`; a signal that interrupts a sleep
// only starts the next one.
void SleepUntil(uint64_t deadline)
{
#ifdef FTBRIDGE_PORTABLE_WAITS
    for (uint64_t now = MonotonicNow(); now < deadline; now = MonotonicNow()) {
        timespec rest = AsTimespec(deadline - now);
        nanosleep(&rest, nullptr);
    }
#else
    timespec until = AsTimespec(deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
#endif
}

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// The deadline `nanoseconds` from now, saturated rather than wrapped (about 584 years of clock).
uint64_t DeadlineAfter(uint64_t nanoseconds)
{
    uint64_t now = MonotonicNow();
    return nanoseconds > UINT64_MAX - now ? UINT64_MAX : now + nanoseconds;
}

uint64_t Nanoseconds(uint64_t microseconds)
{
    constexpr uint64_t kMaxMicroseconds = UINT64_MAX / 1000u;
    return (microseconds > kMaxMicroseconds ? kMaxMicroseconds : microseconds) * 1000u;
}

void SleepThenWatch(uint64_t deadline)
{
    uint64_t now = MonotonicNow();
    if (deadline > now && deadline - now > kWatchedNanoseconds) {
        SleepUntil(deadline - kWatchedNanoseconds);
    }
    while (MonotonicNow() < deadline) {
        CpuRelax();
    }
}

}  // namespace

void OsWaitMicroseconds(uint64_t microseconds)
{
    const uint64_t deadline = DeadlineAfter(Nanoseconds(microseconds));
#ifdef __linux__
    // The kernel may defer a wake-up by the thread's timer slack (50 us by default). The host's
    // thread gets its own slack back after the wait.
    int previousSlack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    bool lowered = previousSlack > 1 && prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
    SleepThenWatch(deadline);
    if (lowered) {
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previousSlack), 0, 0, 0);
    }
#else
    SleepThenWatch(deadline);
#endif
}

void OsWaitMicrosecondsPlain(uint64_t microseconds)
{
    SleepUntil(DeadlineAfter(Nanoseconds(microseconds)));
}

void OsSleepMilliseconds(uint32_t milliseconds)
{
    SleepUntil(DeadlineAfter(static_cast<uint64_t>(milliseconds) * 1000000u));
}
#endif
