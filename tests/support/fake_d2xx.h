// A scripted D2XX driver: every call our D2XX declarations name, linked in place of the driver
// library. Each call is logged and answered by the next step of scripted_driver.h's script or
// source. What a step means per call:
//   FT_CreateDeviceInfoList  status; the count reported (-1: left alone)
//   FT_GetDeviceInfoList     status; bytes: the records copied into the caller's room; the count
//                            reported (-1: the whole records copied)
//   FT_Open                  status; value: the handle handed back
//   FT_GetDriverVersion      status; value: the version handed back
//   FT_GetLatencyTimer       status; value: the latency handed back
//   FT_GetQueueStatus        status; the count reported (-1: left alone)
//   FT_Read                  status; bytes delivered; the count reported (-1: the bytes)
//   FT_Write                 status; the count reported (-1: the length, or 0 on a failure)
//   the others               status; their arguments are logged in order
// A call with no step fails the test and gets FT2_OTHER_ERROR.
#pragma once

#include "d2xx_api.h"
#include "scripted_driver.h"
