// The operating-system waits the links use. Both block the calling thread, at least as long as
// asked.
//   OsWaitMicroseconds: the settling wait, to within a few microseconds of its deadline. A
//     wake-up from any sleep comes late by the scheduler's latency (tens of microseconds on a busy
//     machine, a whole tick with an old Windows timer), so the wait sleeps to shortly before the
//     deadline and watches the clock for the rest, spending that short rest on the CPU.
//     On Windows the sleep is a one-shot waitable timer, high-resolution where the system offers
//     one (Windows 10 1803 and later), and the last 1.2 ms are watched on the performance counter
//     (so a 1 ms settling wait is watched throughout); without a high-resolution timer, the last
//     system tick (~15.6 ms). Elsewhere the sleep is an absolute-deadline sleep on the monotonic
//     clock (a signal that interrupts it does not shorten the wait) and the last 100 us are
//     watched; on Linux the calling thread's timer slack is lowered to 1 ns for the wait and
//     restored afterwards.
//     Without clock_nanosleep (macOS, or the FTBRIDGE_PORTABLE_WAITS build option) the deadline
//     is still taken on the monotonic clock and slept to with relative sleeps of what remains.
//   OsWaitMicrosecondsPlain: the plain sleep the settling wait refines (the plain waitable timer;
//     the deadline sleep at the thread's own slack), kept so a benchmark can compare the two.
//   OsSleepMilliseconds: a sleep of at least the given milliseconds for the polling loops, never
//     spent on the CPU.
#pragma once

#include <cstdint>

void OsWaitMicroseconds(uint64_t microseconds);
void OsWaitMicrosecondsPlain(uint64_t microseconds);
void OsSleepMilliseconds(uint32_t milliseconds);
