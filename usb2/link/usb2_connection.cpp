// Opening and configuring a listed USB 2 bridge; see usb2_connection.h.
#include "usb2_connection.h"

#include "conversions.h"
#include "host.h"

namespace {

constexpr uint8_t kLatencyTimer = 2;
constexpr uint32_t kBaudRate = 230400;
constexpr uint8_t kWordLength = 8;
constexpr uint8_t kStopBitCode = 0;
constexpr uint8_t kParityCode = 0;

void CloseIfOpen(const D2xxDeviceRecord &record)
{
    if ((record.Flags & FT2_FLAGS_OPENED) == 0) {
        return;
    }
    mexPrintf("Device is open.\n");
    mexPrintf("Closing device...\n");
    FT_HANDLE oldHandle = DriverHandleFromValue(record.ftHandle);
    uint32_t ftStatus = FT_Close(oldHandle);
    if (ftStatus != FT2_OK) {
        mexPrintf("\t FT_Close = %d \n", static_cast<int>(ftStatus));
    }
}

// After a failed open there is no handle to reset: the open gave none, and a handle closed just
// before must not be used again (nor one that a failed close may have left to another owner).
// So the report names the handle variable and no driver call is made on it.
void ReportFailedOpen(FT_HANDLE ftHandle)
{
    mexPrintf("Connection failed! \n");
    mexPrintf("Resetting device...! \n");
    mexPrintf("\t ftHandle=0x%x\n",
              static_cast<unsigned>(static_cast<uint32_t>(DriverHandleValue(ftHandle))));
}

void PrintIfFailed(const char *line, uint32_t ftStatus)
{
    if (ftStatus != FT2_OK) {
        mexPrintf(line, static_cast<int>(ftStatus));
    }
}

// The bridge set-up the ASCII link relies on. Every step runs even after a failed one.
void ConfigureBridge(FT_HANDLE ftHandle)
{
    PrintIfFailed("\t FT_SetLatencyTimer = %d \n", FT_SetLatencyTimer(ftHandle, kLatencyTimer));
    uint8_t latency = 0;
    PrintIfFailed("\t FT_GetLatencyTimer = %d \n", FT_GetLatencyTimer(ftHandle, &latency));
    PrintIfFailed("\t FT_ResetDevice = %d \n", FT_ResetDevice(ftHandle));
    PrintIfFailed("\t FT_SetBaudRate = %d \n", FT_SetBaudRate(ftHandle, kBaudRate));
    PrintIfFailed("\t FT_SetDataCharacteristics = %d \n",
                  FT_SetDataCharacteristics(ftHandle, kWordLength, kStopBitCode, kParityCode));
}

}  // namespace

bool OpenListedBridge(const D2xxDeviceRecord &record, uint32_t choice, FT_HANDLE *ftHandle)
{
    CloseIfOpen(record);
    mexPrintf("Connecting to device %d... \n", static_cast<int>(choice));
    FT_HANDLE opened = nullptr;
    uint32_t ftStatus = FT_Open(static_cast<int32_t>(choice - 1), &opened);
    if (ftStatus != FT2_OK) {
        ReportFailedOpen(opened);
        return false;
    }
    if (opened == nullptr) {
        // Success without a handle opened nothing usable: every later command would get
        // handle 0, so it is a failed open.
        ReportFailedOpen(opened);
        mexPrintf("\t FT_Open = 0, but no handle \n");
        return false;
    }
    mexPrintf("Connected!\n");
    // Preset, so a failed version call shows 0.0.0 instead of stack contents.
    uint32_t version = 0;
    FT_GetDriverVersion(opened, &version);
    mexPrintf("\t Driver version = %x.%x.%x\n", static_cast<unsigned>(version >> 16),
              static_cast<unsigned>((version >> 8) & 0xFF), static_cast<unsigned>(version & 0xFF));
    ConfigureBridge(opened);
    *ftHandle = opened;
    return true;
}
