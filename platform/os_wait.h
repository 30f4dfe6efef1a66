// The operating-system waits the links use. Both block the calling thread, at least as long as
// asked.
//   OsWaitMicroseconds: on Windows a one-shot waitable timer, high-resolution where the system
//     offers one (Windows 10 1803 and later), else the plain timer, whose due time follows the
//     system tick (~15.6 ms by default); any shortfall is made up from the performance counter.
//     Elsewhere an absolute-deadline sleep on the monotonic clock, so a signal that interrupts the
//     sleep does not shorten the wait, with the calling thread's timer slack lowered to 1 ns for
//     the wait and restored afterwards (the default 50 us slack adds itself to every wake-up).
//   OsWaitMicrosecondsPlain: the same wait without the refinement (the plain waitable timer; the
//     deadline sleep at the thread's own slack), kept so a benchmark can compare the two.
//   OsSleepMilliseconds: a plain sleep of at least the given milliseconds.
#pragma once

#include <cstdint>

void OsWaitMicroseconds(uint64_t microseconds);
void OsWaitMicrosecondsPlain(uint64_t microseconds);
void OsSleepMilliseconds(uint32_t milliseconds);
