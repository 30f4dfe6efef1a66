// Blocking waits on the calling thread; see os_wait.h.
#include "os_wait.h"

#ifdef _WIN32
#include <windows.h>

void OsWaitMicroseconds(uint64_t microseconds)
{
    // Relative due time in 100 ns units is given as a negative value. The results of the four
    // timer calls are not examined: the wait reports no failure.
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    LARGE_INTEGER dueTime;
    dueTime.QuadPart = -10 * static_cast<LONGLONG>(microseconds);
    SetWaitableTimer(timer, &dueTime, 0, nullptr, nullptr, FALSE);
    WaitForSingleObject(timer, INFINITE);
    CloseHandle(timer);
}

void OsSleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

#else
#include <cerrno>
#include <ctime>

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

}  // namespace

void OsWaitMicroseconds(uint64_t microseconds)
{
    // Beyond about 584 years the nanosecond count would wrap; no caller comes near it.
    constexpr uint64_t kMaxMicroseconds = UINT64_MAX / 1000u;
    SleepUntilMonotonic((microseconds > kMaxMicroseconds ? kMaxMicroseconds : microseconds) * 1000u);
}

void OsSleepMilliseconds(uint32_t milliseconds)
{
    SleepUntilMonotonic(static_cast<uint64_t>(milliseconds) * 1000000u);
}
#endif
