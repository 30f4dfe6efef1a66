// A scripted D3XX driver: every call our D3XX declarations name, in the form of the system built
// for (d3xx_api.h), linked in place of the driver
// library. Each call is logged and answered by the next step of scripted_driver.h's script or
// source. What a step means per call:
//   FT_CreateDeviceInfoList  status; the count reported (-1: left alone)
//   FT_GetDeviceInfoList     status; bytes: the records copied into the caller's room; the count
//                            reported (-1: the whole records copied)
//   FT_Create                status; value: the handle handed back
//   FT_GetDriverVersion      status; value: the version handed back
//   FT_WritePipe (and, on Linux and macOS, FT_WritePipeEx, FT_WritePipeAsync)
//                            status; the count reported (-1: the length, or 0 on a failure)
//   FT_ReadPipe (and FT_ReadPipeEx, FT_ReadPipeAsync)
//                            status; bytes delivered; the count reported (-1: the bytes)
//   FT_GetOverlappedResult   status; the count reported (-1: 0)
//   the others               status
// A call with no step fails the test and gets FT3_NOT_SUPPORTED.
#pragma once

#include <cstdint>

#include "d3xx_api.h"
#include "scripted_driver.h"

namespace fake_d3xx {

// Resets the script and the pause below.
void Reset();
// A pause in every FT_GetOverlappedResult that answers "not complete", so that a wait bounded in
// time makes a bounded number of calls (0 after Reset).
void SetIncompletePauseMicroseconds(uint32_t microseconds);

}  // namespace fake_d3xx
