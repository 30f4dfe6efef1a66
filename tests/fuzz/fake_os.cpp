// The operating-system waits and the host's interrupt query, for the fuzzers: waits return at
// once (the fake driver decides everything), the interrupt is whatever the run chose.
#include "fuzz_input.h"
#include "host_interrupt.h"
#include "os_wait.h"

void OsWaitMicroseconds(uint64_t) {}
void OsSleepMilliseconds(uint32_t) {}
bool HostInterruptPending() { return fuzz::interruptPending; }
