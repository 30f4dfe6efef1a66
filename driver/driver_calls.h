// The driver calls of each family, one list per family: the one place their names are written.
// Everything that implements or names a family's calls follows it: the bench's stand-ins (their
// call frames, fault names and transcript names), the taps (their forwarding table), the
// recording format (which calls a recording may hold), the do-nothing drivers of the benchmarks
// and the tests' fakes. Tests check it against our declarations (d3xx_api.h, d2xx_api.h), the
// version scripts and what each built implementation defines (cmake/DriverCalls.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

#define DRIVER_D3XX_CALLS(X)                                                                       \
    X(FT_CreateDeviceInfoList)                                                                     \
    X(FT_GetDeviceInfoList)                                                                        \
    X(FT_Create)                                                                                   \
    X(FT_GetDriverVersion)                                                                         \
    X(FT_Close)                                                                                    \
    X(FT_WritePipe)                                                                                \
    X(FT_ReadPipe)                                                                                 \
    X(FT_GetOverlappedResult)                                                                      \
    X(FT_InitializeOverlapped)                                                                     \
    X(FT_ReleaseOverlapped)                                                                        \
    X(FT_AbortPipe)

#define DRIVER_D2XX_CALLS(X)                                                                       \
    X(FT_CreateDeviceInfoList)                                                                     \
    X(FT_GetDeviceInfoList)                                                                        \
    X(FT_Open)                                                                                     \
    X(FT_GetDriverVersion)                                                                         \
    X(FT_SetLatencyTimer)                                                                          \
    X(FT_GetLatencyTimer)                                                                          \
    X(FT_ResetDevice)                                                                              \
    X(FT_CyclePort)                                                                                \
    X(FT_ResetPort)                                                                                \
    X(FT_Close)                                                                                    \
    X(FT_SetBaudRate)                                                                              \
    X(FT_SetDataCharacteristics)                                                                   \
    X(FT_SetBitMode)                                                                               \
    X(FT_GetQueueStatus)                                                                           \
    X(FT_Read)                                                                                     \
    X(FT_Write)

namespace driver {

#define DRIVER_CALL_ID(name) name,
enum class D3xxCall : uint8_t { DRIVER_D3XX_CALLS(DRIVER_CALL_ID) };
enum class D2xxCall : uint8_t { DRIVER_D2XX_CALLS(DRIVER_CALL_ID) };
#undef DRIVER_CALL_ID

}  // namespace driver
