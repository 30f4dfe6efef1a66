// How the device is set up for an acquisition, the same for both bridge families: which set-up
// registers are written, in which order (kept as data, one table per order, in
// acquisition_setup.cpp: kFullSetupWrites, kShortSetupWrites), and what each write carries.
// Nothing here touches a driver or the host: the writes go through the register write of the
// caller's link.
#pragma once

#include <cstdint>

// The orders in which the acquisitions write the set-up registers. The start code always goes
// last: it arms the acquisition.
//   kSetupFull:  617 (set-up bits 0-15), 618 (bits 16-31), 619 (entry count), 616 (start code)
//   kSetupShort: 618, 617, 616; register 619 keeps whatever it held.
enum SetupOrder { kSetupFull, kSetupShort };

// One register write of a link: the same shape in both families (the handle is the driver's
// opaque FT_HANDLE).
typedef uint32_t (*RegisterWrite)(void *handle, uint16_t address, uint16_t data);

// Writes the set-up registers in the given order through writeRegister. The first failed write
// ends the set-up, so the start code is never sent after an incomplete one; returns its status,
// or 0.
uint32_t WriteSetupRegisters(void *handle, RegisterWrite writeRegister, SetupOrder order,
                             uint32_t setupValue, uint16_t entryCount);
