// The device's ASCII front end behind a USB 2 bridge: what the device does with the bytes the host
// writes through the bridge, and what it sends back into the bridge's receive queue.
//
// The device frames what it receives into lines of eight characters and a carriage return. A
// line it does not understand is dropped without an answer; a carriage return always ends a line,
// so the device is back in step after any garbage. The lines it understands (hex digits are
// upper-case 0-9 and A-F only):
//   R aaa 0123 CR    register read: the reply is the value as four hex digits and a carriage return
//   W aaa dddd CR    register write: no reply; 0x997D to 0x268 is the start code, after which the
//                    device sends the acquisition's entries raw, 8 bytes each (four 16-bit words,
//                    least significant byte first), as many as register 0x26B asked for
//   Y 00k vvvv CR    block parameter k (0..3); Y003 starts the window: the device sends the sample
//                    words from position parameter 1 to parameter 2 inclusive, 16-bit,
//                    least significant byte first (nothing when parameter 2 < parameter 1)
// Replies are visible in the queue after `reply_delay_polls` polls; raw data arrives in real time
// at the bridge's byte rate, no faster than the device acquires it (`fill_rate` entries a second).
// `level_cap`, `extra_entries` and `short_block` shape the raw data as CONTROL.md describes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bench.h"

namespace simbench {

// Bulk bytes per second of the bridge in its present configuration (Inf = no delay).
double Usb2ByteRate(const Settings &settings, const BridgeConfig &bridge);

// The device receives `count` bytes written to its bridge at `now`. The caller holds the lock.
void Usb2DeviceReceive(Bench &bench, DeviceSlot &slot, const uint8_t *bytes, size_t count,
                       Clock::time_point now);

}  // namespace simbench
