// The D3XX (USB 3 bridge) driver calls the commands use, declared with the vendor's exported names
// so the plug-ins link unchanged against the vendor's library or against any library that exports
// the same calls (our simulated bench among them). Only what the commands call is declared here.
#pragma once

#include <cstddef>
#include <cstdint>

// The vendor ships the D3XX calls in two forms. Windows: the sixth argument of FT_WritePipe and
// FT_ReadPipe is an overlapped record (null: the call blocks, bounded by the driver's own pipe
// time-out), and a read queued on a record returns 24. Linux and macOS: that argument is a time-out
// in milliseconds (the calls always block), the pipes are also addressed by FIFO index (0 to 3;
// FIFO 0 is pipes 0x02 / 0x82) in FT_WritePipeEx / FT_ReadPipeEx, and a read is queued with
// FT_ReadPipeAsync on a FIFO index, completed through FT_GetOverlappedResult as on Windows.
// FT3_WINDOWS_FORM says which form this build declares; everything else is the same on both.
#ifdef _WIN32
#include <windows.h>
#define FT3_CALL WINAPI
#define FT3_WINDOWS_FORM 1
#else
#define FT3_CALL
#define FT3_WINDOWS_FORM 0
// The vendor's overlapped record on Linux and macOS: 24 bytes, hEvent at offset 16 (Windows has
// its own, 32 bytes on x64). The union's two 32-bit words are the vendor's Offset and OffsetHigh.
struct OverlappedOffsets {
    uint32_t Offset;
    uint32_t OffsetHigh;
};
struct OVERLAPPED {
    uint32_t Internal;
    uint32_t InternalHigh;
    union {
        OverlappedOffsets Offsets;
        void *Pointer;
    };
    void *hEvent;
};
static_assert(sizeof(void *) != 8 || sizeof(OVERLAPPED) == 24, "the record is 24 bytes");
static_assert(sizeof(void *) != 8 || offsetof(OVERLAPPED, hEvent) == 16, "hEvent at offset 16");
#endif

typedef void *FT_HANDLE;

// One entry of the driver's device list, 72 bytes, little-endian.
struct D3xxDeviceRecord {
    uint32_t Flags;
    uint32_t Type;
    uint32_t ID;
    uint32_t LocId;
    char SerialNumber[16];
    char Description[32];
    uint64_t ftHandle;
};
static_assert(sizeof(D3xxDeviceRecord) == 72, "the D3XX device record is 72 bytes");
static_assert(offsetof(D3xxDeviceRecord, SerialNumber) == 16, "SerialNumber at offset 16");
static_assert(offsetof(D3xxDeviceRecord, Description) == 32, "Description at offset 32");
static_assert(offsetof(D3xxDeviceRecord, ftHandle) == 64, "ftHandle at offset 64");

// Driver statuses the commands and the bench name.
enum : uint32_t {
    FT3_OK = 0,
    FT3_INVALID_HANDLE = 1,
    FT3_DEVICE_NOT_FOUND = 2,
    FT3_DEVICE_NOT_OPENED = 3,
    FT3_IO_ERROR = 4,
    FT3_INSUFFICIENT_RESOURCES = 5,
    FT3_INVALID_PARAMETER = 6,
    FT3_NOT_SUPPORTED = 17,
    FT3_TIMEOUT = 19,
    FT3_OPERATION_ABORTED = 20,
    FT3_IO_PENDING = 24,
    FT3_IO_INCOMPLETE = 25,
    FT3_OTHER_ERROR = 32,
};

// Device-list flag bits.
enum : uint32_t {
    FT3_FLAGS_OPENED = 1,
    FT3_FLAGS_HISPEED = 2,
    FT3_FLAGS_SUPERSPEED = 4,
};

// FT_Create flag: the first argument is a zero-based list index.
constexpr uint32_t FT3_OPEN_BY_INDEX = 0x10;

constexpr uint8_t kPipeOut = 0x02;
constexpr uint8_t kPipeIn = 0x82;
// The FIFO index of pipes 0x02 / 0x82 in the Linux and macOS calls that take one.
constexpr uint8_t kFifoIndex = 0;

extern "C" {
uint32_t FT3_CALL FT_CreateDeviceInfoList(uint32_t *count);
uint32_t FT3_CALL FT_GetDeviceInfoList(D3xxDeviceRecord *list, uint32_t *count);
uint32_t FT3_CALL FT_Create(void *arg, uint32_t flags, FT_HANDLE *handle);
uint32_t FT3_CALL FT_GetDriverVersion(FT_HANDLE handle, uint32_t *version);
uint32_t FT3_CALL FT_Close(FT_HANDLE handle);
#if FT3_WINDOWS_FORM
uint32_t FT3_CALL FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                               uint32_t *transferred, OVERLAPPED *overlapped);
uint32_t FT3_CALL FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                              uint32_t *transferred, OVERLAPPED *overlapped);
#else
uint32_t FT3_CALL FT_WritePipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                               uint32_t *transferred, uint32_t timeoutMs);
uint32_t FT3_CALL FT_ReadPipe(FT_HANDLE handle, uint8_t pipe, uint8_t *buffer, uint32_t length,
                              uint32_t *transferred, uint32_t timeoutMs);
uint32_t FT3_CALL FT_WritePipeEx(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                 uint32_t length, uint32_t *transferred, uint32_t timeoutMs);
uint32_t FT3_CALL FT_ReadPipeEx(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                uint32_t length, uint32_t *transferred, uint32_t timeoutMs);
// Queued on a record that FT_InitializeOverlapped set up: 24 (pending), completed through
// FT_GetOverlappedResult. A pipe number in place of the FIFO index is refused (status 6).
uint32_t FT3_CALL FT_WritePipeAsync(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                    uint32_t length, uint32_t *transferred, OVERLAPPED *overlapped);
uint32_t FT3_CALL FT_ReadPipeAsync(FT_HANDLE handle, uint8_t fifoIndex, uint8_t *buffer,
                                   uint32_t length, uint32_t *transferred, OVERLAPPED *overlapped);
#endif
uint32_t FT3_CALL FT_GetOverlappedResult(FT_HANDLE handle, OVERLAPPED *overlapped,
                                         uint32_t *transferred, int32_t wait);
uint32_t FT3_CALL FT_InitializeOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped);
uint32_t FT3_CALL FT_ReleaseOverlapped(FT_HANDLE handle, OVERLAPPED *overlapped);
// Ends the transfers pending on a pipe; an overlapped read then completes with status 20. Also
// the way back after a time-out: the vendor's FT600/FT601 integration note (AN_412) aborts the
// pipe before it is used again.
uint32_t FT3_CALL FT_AbortPipe(FT_HANDLE handle, uint8_t pipe);
}
