// How much longer than asked a 1,000 us settling wait lasts, and how much CPU it spends, for the
// wait the links use (OsWaitMicroseconds: sleep to shortly before the deadline, then watch the
// clock) and for the plain sleep it refines (OsWaitMicrosecondsPlain), measured on the machine it
// runs on. The two are interleaved in one process after a warm-up, so both see the same system
// state; the result is printed as overshoot figures, CPU time per wait and their ratios, never
// asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "os_wait.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

// Which build of the waits this is (the default, or one without clock_nanosleep).
#ifndef WAIT_FORM
#define WAIT_FORM "default build"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread so far, in microseconds. Windows charges it in system ticks,
// so only a total over many waits means anything there.
double ThreadCpuMicroseconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
        return 0;
    }
    auto hundreds = [](const FILETIME &t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
    };
    return (hundreds(kernel) + hundreds(user)) / 10.0;
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
#endif
}

struct Form {
    const char *label;
    void (*wait)(uint64_t);
    std::vector<double> overshoots;
    double cpuMicroseconds = 0;  // summed over the measured waits
};

void Measure(Form &form, uint64_t microseconds, bool keep)
{
    double cpuStart = ThreadCpuMicroseconds();
    Clock::time_point start = Clock::now();
    form.wait(microseconds);
    std::chrono::duration<double, std::micro> took = Clock::now() - start;
    double cpu = ThreadCpuMicroseconds() - cpuStart;
    if (keep) {
        form.overshoots.push_back(took.count() - static_cast<double>(microseconds));
        form.cpuMicroseconds += cpu;
    }
}

struct Summary {
    double minimum, median, p90, maximum, cpuPerWait;
};

Summary Summarise(const Form &form)
{
    std::vector<double> values = form.overshoots;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return Summary{values[0], values[n / 2], values[(n * 9) / 10], values[n - 1],
                   form.cpuMicroseconds / static_cast<double>(n)};
}

void Print(const char *label, const Summary &s)
{
    std::printf(
        "%-34s over: min %8.1f  median %8.1f  p90 %8.1f  max %8.1f us | CPU %7.1f us/wait\n", label,
        s.minimum, s.median, s.p90, s.maximum, s.cpuPerWait);
}

}  // namespace

int main(int argc, char **argv)
{
    const uint64_t microseconds = 1000;
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
#ifdef _WIN32
    Form plain{"plain waitable timer", OsWaitMicrosecondsPlain, {}};
    Form used{"timer, then watching the counter", OsWaitMicroseconds, {}};
#else
    Form plain{"deadline sleep, own slack", OsWaitMicrosecondsPlain, {}};
    Form used{"sleep at 1 ns slack, then watching", OsWaitMicroseconds, {}};
#endif
    for (int i = 0; i < 20; ++i) {
        Measure(plain, microseconds, false);
        Measure(used, microseconds, false);
    }
    for (int i = 0; i < rounds; ++i) {
        Measure(plain, microseconds, true);
        Measure(used, microseconds, true);
    }
    Summary plainSummary = Summarise(plain);
    Summary usedSummary = Summarise(used);
    std::printf("Overshoot and CPU time of %d waits of %llu us each, interleaved (%s):\n", rounds,
                static_cast<unsigned long long>(microseconds), WAIT_FORM);
    Print(plain.label, plainSummary);
    Print(used.label, usedSummary);
    if (plainSummary.median > 0) {
        std::printf("median overshoot, used / plain: %.3f (goal: used median <= 5 us: %s)\n",
                    usedSummary.median / plainSummary.median,
                    usedSummary.median <= 5.0 ? "met" : "MISSED");
    }
    if (plainSummary.cpuPerWait > 0) {
        std::printf("CPU per wait, used / plain: %.2f; used spends %.1f%% of the wait on the CPU\n",
                    usedSummary.cpuPerWait / plainSummary.cpuPerWait,
                    100.0 * usedSummary.cpuPerWait / static_cast<double>(microseconds));
    }
    std::printf("shortest wait: %.1f us (plain), %.1f us (used)\n",
                static_cast<double>(microseconds) + plainSummary.minimum,
                static_cast<double>(microseconds) + usedSummary.minimum);
    return 0;
}
