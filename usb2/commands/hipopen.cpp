// hipopen: lists the USB 2 bridges, picks one by its Description (or by the number the user
// types at the prompt), closes it when the list shows it open, opens it and configures it for
// the ASCII link: latency timer 2, a device reset, 230400 baud, 8 data bits, 1 stop bit, no
// parity.
//   [ok, handle, description] = hipopen(text, ask)
// Configuration failures are printed but do not undo the open: the caller still gets the handle
// and can close it. Nothing opened gives ok 0, handle 0 and "<none>".
#include <cstdint>

#include "conversions.h"
#include "d2xx_api.h"
#include "device_menu.h"
#include "host.h"
#include "host_input.h"
#include "host_output.h"
#include "host_text_input.h"

namespace {

constexpr uint32_t kDescriptionSize = sizeof(D2xxDeviceRecord{}.Description);
constexpr uint8_t kLatencyTimer = 2;
constexpr uint32_t kBaudRate = 230400;
constexpr uint8_t kWordLength = 8;
constexpr uint8_t kStopBitCode = 0;
constexpr uint8_t kParityCode = 0;

// Builds and fetches the driver's device list. Returns the number of records that can be used:
// 0 when a call failed or the list could not be allocated, and never more than were allocated,
// whatever count the fetch leaves.
uint32_t FetchDeviceList(D2xxDeviceRecord **records)
{
    *records = nullptr;
    uint32_t count = 0;
    if (FT_CreateDeviceInfoList(&count) != FT2_OK) {
        return 0;
    }
    mexPrintf("Number of HIP devices found: %d \n", static_cast<int>(count));
    if (count == 0) {
        return 0;
    }
    // From the host's allocator: the host reclaims it however the call ends, an interrupt at the
    // prompt included (the host then unwinds past this command and no release here would run).
    *records = static_cast<D2xxDeviceRecord *>(mxCalloc(count, sizeof(D2xxDeviceRecord)));
    if (*records == nullptr) {
        mexPrintf("\t Not enough memory for the device list.\n");
        return 0;
    }
    uint32_t fetched = count;
    if (FT_GetDeviceInfoList(*records, &fetched) != FT2_OK) {
        return 0;
    }
    return fetched < count ? fetched : count;
}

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

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 2) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "Two input arguments required.");
    }
    if (nlhs != 3) {
        mexErrMsgIdAndTxt("MATLAB:yprime:maxlhs", "Three output arguments required.");
    }
    char *text = ReadTextInput(prhs[0]);
    bool askAllowed = Low32(ReadIntegerInput(prhs[1], "hipopen", "ask")) != 0;

    D2xxDeviceRecord *records = nullptr;
    uint32_t count = FetchDeviceList(&records);
    uint32_t choice = count == 0
                          ? 0
                          : RecogniseByDescription(records[0].Description, sizeof(D2xxDeviceRecord),
                                                   kDescriptionSize, count, text);
    bool opened = false;
    FT_HANDLE ftHandle = nullptr;
    char description[kDescriptionSize + 1] = "<none>";

    if (choice == 0) {
        if (askAllowed) {
            choice = AskForDeviceNumber();
        } else {
            mexPrintf("User input is skipped.\n");
        }
    }
    if (choice != 0 && choice <= count) {
        CloseIfOpen(records[choice - 1]);
        mexPrintf("Connecting to device %d... \n", static_cast<int>(choice));
        uint32_t ftStatus = FT_Open(static_cast<int32_t>(choice - 1), &ftHandle);
        if (ftStatus != FT2_OK) {
            ReportFailedOpen(ftHandle);
        } else if (ftHandle == nullptr) {
            // Success without a handle opened nothing usable: every later command would get
            // handle 0, so it is a failed open.
            ReportFailedOpen(ftHandle);
            mexPrintf("\t FT_Open = 0, but no handle \n");
        } else {
            opened = true;
            mexPrintf("Connected!\n");
            // Preset, so a failed version call shows 0.0.0 instead of stack contents.
            uint32_t version = 0;
            FT_GetDriverVersion(ftHandle, &version);
            mexPrintf("\t Driver version = %x.%x.%x\n", static_cast<unsigned>(version >> 16),
                      static_cast<unsigned>((version >> 8) & 0xFF),
                      static_cast<unsigned>(version & 0xFF));
            CopyTextField(description, records[choice - 1].Description, kDescriptionSize);
            ConfigureBridge(ftHandle);
        }
    }

    double *ok = CreateDoubleRow(&plhs[0], 1);
    double *handleOut = CreateDoubleRow(&plhs[1], 1);
    ok[0] = opened ? 1.0 : 0.0;
    handleOut[0] = opened ? HandleToDouble(DriverHandleValue(ftHandle)) : 0.0;
    plhs[2] = mxCreateString(description);

    if (records != nullptr) {
        mxFree(records);
    }
    mxFree(text);
}
