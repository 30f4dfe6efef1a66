// The driver calls of each family, one list per family (the D3XX list in each of the vendor's two
// forms): the one place their names are written, and the one place the names of each call's
// scalar arguments and of the values it hands back through pointers are written (the names a
// recording and the bench's replay know them by; the types are those of our declarations). One
// row per call: X(call, (arguments), (results)), the arguments in the order of the call's
// parameters. Everything that implements or names a family's calls follows it: the bench's
// stand-ins (their call frames, fault names and transcript names), the taps (their forwarding
// table), the recording format (which calls a recording may hold: both forms' calls, so that a
// recording made on one system replays on the other), the do-nothing drivers of the benchmarks
// and the tests' fakes. Tests check it against our declarations (d3xx_api.h, d2xx_api.h), the
// version scripts and what each built implementation defines (cmake/DriverCalls.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

// D3XX: the calls both of the vendor's forms share, the pipe calls of each form (d3xx_api.h), and
// DRIVER_D3XX_CALLS, the form of the system being built for, which everything here follows.
#define DRIVER_D3XX_SHARED_OPEN_CALLS(X)                                                           \
    X(FT_CreateDeviceInfoList, (), ("count"))                                                      \
    X(FT_GetDeviceInfoList, ("room"), ("count"))                                                   \
    X(FT_Create, ("arg", "flags"), ("handle"))                                                     \
    X(FT_GetDriverVersion, (), ("version"))                                                        \
    X(FT_Close, (), ())

#define DRIVER_D3XX_SHARED_QUEUE_CALLS(X)                                                          \
    X(FT_GetOverlappedResult, ("overlapped", "wait"), ("transferred"))                             \
    X(FT_InitializeOverlapped, ("overlapped"), ())                                                 \
    X(FT_ReleaseOverlapped, ("overlapped"), ())                                                    \
    X(FT_AbortPipe, ("pipe"), ())

// Windows: the sixth argument is an overlapped record (0 when the call blocks).
#define DRIVER_D3XX_WINDOWS_CALLS(X)                                                               \
    DRIVER_D3XX_SHARED_OPEN_CALLS(X)                                                               \
    X(FT_WritePipe, ("pipe", "length", "overlapped"), ("transferred"))                             \
    X(FT_ReadPipe, ("pipe", "length", "overlapped"), ("transferred"))                              \
    DRIVER_D3XX_SHARED_QUEUE_CALLS(X)

// Linux and macOS: the blocking calls take a time-out in milliseconds; the Ex and Async calls
// address the pipes by FIFO index.
#define DRIVER_D3XX_POSIX_CALLS(X)                                                                 \
    DRIVER_D3XX_SHARED_OPEN_CALLS(X)                                                               \
    X(FT_WritePipe, ("pipe", "length", "timeout"), ("transferred"))                                \
    X(FT_ReadPipe, ("pipe", "length", "timeout"), ("transferred"))                                 \
    DRIVER_D3XX_SHARED_QUEUE_CALLS(X)                                                              \
    X(FT_WritePipeEx, ("fifo", "length", "timeout"), ("transferred"))                              \
    X(FT_ReadPipeEx, ("fifo", "length", "timeout"), ("transferred"))                               \
    X(FT_WritePipeAsync, ("fifo", "length", "overlapped"), ("transferred"))                        \
    X(FT_ReadPipeAsync, ("fifo", "length", "overlapped"), ("transferred"))

#ifdef _WIN32
#define DRIVER_D3XX_CALLS(X) DRIVER_D3XX_WINDOWS_CALLS(X)
#else
#define DRIVER_D3XX_CALLS(X) DRIVER_D3XX_POSIX_CALLS(X)
#endif

#define DRIVER_D2XX_CALLS(X)                                                                       \
    X(FT_CreateDeviceInfoList, (), ("count"))                                                      \
    X(FT_GetDeviceInfoList, ("room"), ("count"))                                                   \
    X(FT_Open, ("index"), ("handle"))                                                              \
    X(FT_GetDriverVersion, (), ("version"))                                                        \
    X(FT_SetLatencyTimer, ("latency"), ())                                                         \
    X(FT_GetLatencyTimer, (), ("latency"))                                                         \
    X(FT_ResetDevice, (), ())                                                                      \
    X(FT_CyclePort, (), ())                                                                        \
    X(FT_ResetPort, (), ())                                                                        \
    X(FT_Close, (), ())                                                                            \
    X(FT_SetBaudRate, ("baud"), ())                                                                \
    X(FT_SetDataCharacteristics, ("length", "stop_bits", "parity"), ())                            \
    X(FT_SetBitMode, ("mask", "mode"), ())                                                         \
    X(FT_GetQueueStatus, (), ("count"))                                                            \
    X(FT_Read, ("length"), ("delivered"))                                                          \
    X(FT_Write, ("length"), ("written"))

namespace driver {

#define DRIVER_CALL_ID(name, args, results) name,
enum class D3xxCall : uint8_t { DRIVER_D3XX_CALLS(DRIVER_CALL_ID) };
enum class D2xxCall : uint8_t { DRIVER_D2XX_CALLS(DRIVER_CALL_ID) };
#undef DRIVER_CALL_ID

// A call's argument and result names, as its row gives them; unused places are null.
constexpr size_t kMaxArgNames = 4;
constexpr size_t kMaxResultNames = 2;
struct CallNames {
    const char *args[kMaxArgNames];
    const char *results[kMaxResultNames];
};

#define DRIVER_NAME_LIST(...)                                                                      \
    {                                                                                              \
        __VA_ARGS__                                                                                \
    }
#define DRIVER_CALL_NAMES(name, args, results) {DRIVER_NAME_LIST args, DRIVER_NAME_LIST results},
constexpr CallNames kD3xxNames[] = {DRIVER_D3XX_CALLS(DRIVER_CALL_NAMES)};
constexpr CallNames kD2xxNames[] = {DRIVER_D2XX_CALLS(DRIVER_CALL_NAMES)};
#undef DRIVER_CALL_NAMES
#undef DRIVER_NAME_LIST

constexpr const CallNames &NamesOf(D3xxCall call) { return kD3xxNames[static_cast<size_t>(call)]; }
constexpr const CallNames &NamesOf(D2xxCall call) { return kD2xxNames[static_cast<size_t>(call)]; }

constexpr size_t ArgCount(const CallNames &names)
{
    size_t count = 0;
    while (count < kMaxArgNames && names.args[count])
        ++count;
    return count;
}

constexpr size_t ResultCount(const CallNames &names)
{
    size_t count = 0;
    while (count < kMaxResultNames && names.results[count])
        ++count;
    return count;
}

}  // namespace driver
