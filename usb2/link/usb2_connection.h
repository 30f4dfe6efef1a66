// Opening a USB 2 bridge that the driver's list holds, for every command that opens one (hipopen
// after its menu or prompt, hipopenindex by the driver's index): a record that shows the device
// open is closed first, the device is opened by its list index, the driver version is printed,
// and the bridge is configured for the ASCII link: latency timer 2, a device reset, 230400 baud,
// 8 data bits, 1 stop bit, no parity. The lines are hipopen's.
#pragma once

#include <cstdint>

#include "d2xx_api.h"

// Opens record, the list's record number choice (1 = the first, index choice - 1). Returns
// true with *ftHandle set when the device was opened, whatever the configuration calls answer
// (their failures are printed, and the caller still gets the handle to close); false, with the
// failed open's lines printed, otherwise.
bool OpenListedBridge(const D2xxDeviceRecord &record, uint32_t choice, FT_HANDLE *ftHandle);
