// The driver calls each stand-in library exports, one list per family: the one place their names
// are written in the bench. Fault names, the transcript's call names and the stand-ins' call
// frames come from these lists, and a unit test (tests/unit/sim/driver_calls_test.cpp) checks
// them against our declarations (platform/d3xx_api.h, platform/d2xx_api.h) and the stand-ins'
// version scripts (d3xx_sim.map, d2xx_sim.map), so the four can never drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

#define SIMBENCH_D3XX_CALLS(X)                                                                     \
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

#define SIMBENCH_D2XX_CALLS(X)                                                                     \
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

namespace simbench {

#define SIMBENCH_CALL_ID(name) name,
enum class D3xxCall : uint8_t { SIMBENCH_D3XX_CALLS(SIMBENCH_CALL_ID) };
enum class D2xxCall : uint8_t { SIMBENCH_D2XX_CALLS(SIMBENCH_CALL_ID) };
#undef SIMBENCH_CALL_ID

}  // namespace simbench
