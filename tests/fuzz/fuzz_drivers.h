// The fuzzer's input as the answers of the scripted drivers of tests/support (scripted_driver.h):
// statuses, byte counts (true or not), delivered bytes, queue counts, device-list records and
// handles all come from the input. Like a real driver, the scripted one never writes more than
// the caller's buffer holds; what it reports may be anything. A call these sources do not know
// is a broken harness: abort().
#pragma once

#include <cstddef>
#include <cstdint>

#include "scripted_driver.h"

namespace fuzz {

scripted::Step D3xxStep(const scripted::Call &call);  // fuzz_d3xx.cpp
scripted::Step D2xxStep(const scripted::Call &call);  // fuzz_d2xx.cpp

// What both families' answers are made of:
// a device count that is mostly small, sometimes up to 1,023, sometimes 2^28 or more;
scripted::Step DeviceCount(const scripted::Call &call);
// records of recordBytes filling the caller's room, and a reported count that may lie;
scripted::Step DeviceList(const scripted::Call &call, size_t recordBytes);
// a status and a handle, sometimes null;
scripted::Step Opened(const scripted::Call &call);
// a read's status and up to its length of bytes, mostly all of them, and a count that may lie;
scripted::Step Delivered(const scripted::Call &call, uint32_t status);
// the end of a run whose driver made a call the harness does not know.
[[noreturn]] scripted::Step Unknown(const scripted::Call &call);

// Starts one run: the input, the driver answering from it (no call log), a fresh host and the
// host's interrupt query answering yes when the first byte is at least interruptFrom.
void StartRun(const uint8_t *data, size_t size, scripted::StepSource driver, uint8_t interruptFrom);

}  // namespace fuzz
