// How much longer than asked a 1,000 us settling wait lasts, for the wait the links use
// (OsWaitMicroseconds) and for the plain form it refines (OsWaitMicrosecondsPlain), measured on the
// machine it runs on. The two are interleaved in one process after a warm-up, so both see the same
// system state; the result is printed as overshoot figures and their ratio, never asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "os_wait.h"

namespace {

using Clock = std::chrono::steady_clock;

double OvershootMicroseconds(void (*wait)(uint64_t), uint64_t microseconds)
{
    Clock::time_point start = Clock::now();
    wait(microseconds);
    std::chrono::duration<double, std::micro> took = Clock::now() - start;
    return took.count() - static_cast<double>(microseconds);
}

struct Summary {
    double minimum, median, p90, maximum;
};

Summary Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return Summary{values[0], values[n / 2], values[(n * 9) / 10], values[n - 1]};
}

void Print(const char *label, const Summary &s)
{
    std::printf("%-28s min %9.1f  median %9.1f  p90 %9.1f  max %9.1f  (us over)\n", label,
                s.minimum, s.median, s.p90, s.maximum);
}

}  // namespace

int main(int argc, char **argv)
{
    const uint64_t microseconds = 1000;
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
    for (int i = 0; i < 20; ++i) {
        OvershootMicroseconds(OsWaitMicrosecondsPlain, microseconds);
        OvershootMicroseconds(OsWaitMicroseconds, microseconds);
    }
    std::vector<double> plain;
    std::vector<double> used;
    for (int i = 0; i < rounds; ++i) {
        plain.push_back(OvershootMicroseconds(OsWaitMicrosecondsPlain, microseconds));
        used.push_back(OvershootMicroseconds(OsWaitMicroseconds, microseconds));
    }
    Summary plainSummary = Summarise(plain);
    Summary usedSummary = Summarise(used);
    std::printf("Overshoot of %d waits of %llu us each, interleaved:\n", rounds,
                static_cast<unsigned long long>(microseconds));
#ifdef _WIN32
    Print("plain waitable timer", plainSummary);
    Print("high-resolution timer", usedSummary);
#else
    Print("deadline sleep, own slack", plainSummary);
    Print("deadline sleep, slack 1 ns", usedSummary);
#endif
    if (plainSummary.median > 0) {
        std::printf("median overshoot, used / plain: %.3f\n",
                    usedSummary.median / plainSummary.median);
    }
    std::printf("shortest wait: %.1f us (plain), %.1f us (used)\n",
                static_cast<double>(microseconds) + plainSummary.minimum,
                static_cast<double>(microseconds) + usedSummary.minimum);
    return 0;
}
