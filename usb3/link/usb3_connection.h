// Opening a USB 3 bridge that the driver's list holds, for every command that opens one (supopen
// after its menu or prompt, supopenindex by the driver's index): the list's record is closed
// first when it shows an open handle, the device is created by its list index, and the driver
// version is printed. The lines are supopen's.
#pragma once

#include <cstdint>

#include "d3xx_api.h"

// Opens record, the list's record number choice (1 = the first, index choice - 1). Returns
// true with *ftHandle set when the device was opened; false, with its lines printed, when the
// create failed or handed back no handle.
bool OpenListedBridge(const D3xxDeviceRecord &record, uint32_t choice, FT_HANDLE *ftHandle);
