// The operating system's waits and the host's pending-interrupt query, linked in place of
// platform/os_wait.cpp and platform/host_interrupt.cpp: every wait returns at once and is logged
// among the driver calls (scripted_driver.h) as "wait" (OsWaitMicroseconds and its plain form)
// or "sleep" (OsSleepMilliseconds) with its length in microseconds, so that the fake driver
// alone decides how long anything takes; the interrupt query answers what the test set.
#pragma once

namespace fakeos {

// What the pending-interrupt query answers from now on (false at the start).
void SetInterruptPending(bool pending);

}  // namespace fakeos
