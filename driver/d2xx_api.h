// The D2XX (USB 2 bridge) driver calls the commands use, declared with the vendor's exported names
// so the plug-ins link unchanged against the vendor's library or against any library that exports
// the same calls (our simulated bench among them). Never include this together with d3xx_api.h:
// the two libraries export several calls of the same name with different arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#define FT2_CALL WINAPI
#else
#define FT2_CALL
#endif

typedef void *FT_HANDLE;

// One entry of the driver's device list, 104 bytes, little-endian.
struct D2xxDeviceRecord {
    uint32_t Flags;
    uint32_t Type;
    uint32_t ID;
    uint32_t LocId;
    char SerialNumber[16];
    char Description[64];
    uint64_t ftHandle;
};
static_assert(sizeof(D2xxDeviceRecord) == 104, "the D2XX device record is 104 bytes");
static_assert(offsetof(D2xxDeviceRecord, Description) == 32, "Description at offset 32");
static_assert(offsetof(D2xxDeviceRecord, ftHandle) == 96, "ftHandle at offset 96");

// Driver statuses the commands and the bench name.
enum : uint32_t {
    FT2_OK = 0,
    FT2_INVALID_HANDLE = 1,
    FT2_DEVICE_NOT_FOUND = 2,
    FT2_DEVICE_NOT_OPENED = 3,
    FT2_IO_ERROR = 4,
    FT2_INVALID_PARAMETER = 6,
    FT2_INVALID_BAUD_RATE = 7,
    FT2_OTHER_ERROR = 18,
};

// Device-list flag bit: the device is open.
constexpr uint32_t FT2_FLAGS_OPENED = 1;

extern "C" {
uint32_t FT2_CALL FT_CreateDeviceInfoList(uint32_t *count);
uint32_t FT2_CALL FT_GetDeviceInfoList(D2xxDeviceRecord *list, uint32_t *count);
uint32_t FT2_CALL FT_Open(int32_t index, FT_HANDLE *handle);
uint32_t FT2_CALL FT_GetDriverVersion(FT_HANDLE handle, uint32_t *version);
uint32_t FT2_CALL FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latency);
uint32_t FT2_CALL FT_GetLatencyTimer(FT_HANDLE handle, uint8_t *latency);
uint32_t FT2_CALL FT_ResetDevice(FT_HANDLE handle);
uint32_t FT2_CALL FT_CyclePort(FT_HANDLE handle);
uint32_t FT2_CALL FT_ResetPort(FT_HANDLE handle);
uint32_t FT2_CALL FT_Close(FT_HANDLE handle);
uint32_t FT2_CALL FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate);
uint32_t FT2_CALL FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t length, uint8_t stopBits,
                                            uint8_t parity);
uint32_t FT2_CALL FT_SetBitMode(FT_HANDLE handle, uint8_t mask, uint8_t mode);
uint32_t FT2_CALL FT_GetQueueStatus(FT_HANDLE handle, uint32_t *count);
uint32_t FT2_CALL FT_Read(FT_HANDLE handle, void *buffer, uint32_t length, uint32_t *delivered);
uint32_t FT2_CALL FT_Write(FT_HANDLE handle, void *buffer, uint32_t length, uint32_t *written);
}
