// The operating-system waits the links use. Both block the calling thread.
//   OsWaitMicroseconds: a one-shot waitable timer on Windows; elsewhere an absolute-deadline sleep
//     on the monotonic clock, so a signal that interrupts the sleep does not shorten the wait.
//   OsSleepMilliseconds: a plain sleep of at least the given milliseconds.
#pragma once

#include <cstdint>

void OsWaitMicroseconds(uint64_t microseconds);
void OsSleepMilliseconds(uint32_t milliseconds);
