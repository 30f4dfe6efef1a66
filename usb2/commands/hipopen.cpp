// hipopen: lists the USB 2 bridges, picks one by its Description (or by the number the user
// types at the prompt), closes it when the list shows it open, opens it and configures it for
// the ASCII link: latency timer 2, a device reset, 230400 baud, 8 data bits, 1 stop bit, no
// parity.
//   [ok, handle, description] = hipopen(text, ask)
// Configuration failures are printed but do not undo the open: the caller still gets the handle
// and can close it. Nothing opened gives ok 0, handle 0 and "<none>".
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "conversions.h"
#include "d2xx_api.h"
#include "host.h"
#include "host_input.h"

namespace {

constexpr uint32_t kDescriptionSize = sizeof(D2xxDeviceRecord{}.Description);
constexpr char kPrompt[] = "Please select device from list ('0') to quit):  ";
constexpr uint8_t kLatencyTimer = 2;
constexpr uint32_t kBaudRate = 230400;
constexpr uint8_t kWordLength = 8;
constexpr uint8_t kStopBitCode = 0;
constexpr uint8_t kParityCode = 0;

// A Description may fill its whole field with no terminating zero, so it is copied no further
// than the field's end.
void CopyDescription(const D2xxDeviceRecord &record, char text[kDescriptionSize + 1])
{
    size_t length = 0;
    while (length < kDescriptionSize && record.Description[length] != '\0') {
        ++length;
    }
    std::memcpy(text, record.Description, length);
    text[length] = '\0';
}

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
    *records = static_cast<D2xxDeviceRecord *>(std::calloc(count, sizeof(D2xxDeviceRecord)));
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

// Prints the numbered list and returns the 1-based number of the last record whose Description
// equals the text exactly, 0 when none does. An empty Description is never recognised.
uint32_t RecogniseDevice(const D2xxDeviceRecord *records, uint32_t count, const char *text)
{
    uint32_t choice = 0;
    for (uint32_t k = 1; k <= count; ++k) {
        char description[kDescriptionSize + 1];
        CopyDescription(records[k - 1], description);
        if (description[0] == '\0') {
            mexPrintf("\t(%d) <blocked>\n", static_cast<int>(k));
            continue;
        }
        mexPrintf("\t(%d) %s\n", static_cast<int>(k), description);
        if (std::strcmp(description, text) == 0) {
            mexPrintf("\t     --> Device recognized!\n");
            choice = k;
        }
    }
    return choice;
}

// Asks the user for a device number through the host's input function. An interrupted or
// failed prompt, an empty answer and a non-numeric answer all count as 0 (quit); so does a
// negative number, which must not wrap round to a valid device number.
uint32_t AskForDevice(uint32_t count)
{
    mxArray *prompt = mxCreateString(kPrompt);
    mxArray *answer = nullptr;
    mxArray *failure = mexCallMATLABWithTrap(1, &answer, 1, &prompt, "input");
    int64_t number = 0;
    if (failure != nullptr) {
        mxDestroyArray(failure);
    } else if (answer != nullptr && (mxIsNumeric(answer) || mxIsLogical(answer)) &&
               mxGetNumberOfElements(answer) > 0) {
        number = IntegerFromDouble(mxGetScalar(answer));
    }
    if (answer != nullptr) {
        mxDestroyArray(answer);
    }
    mxDestroyArray(prompt);
    if (number <= 0) {
        return 0;
    }
    // Any number beyond the list selects nothing; keep it beyond the list in 32 bits too.
    return number > static_cast<int64_t>(count) ? count + 1 : static_cast<uint32_t>(number);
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
    uint32_t choice = RecogniseDevice(records, count, text);
    bool opened = false;
    FT_HANDLE ftHandle = nullptr;
    char description[kDescriptionSize + 1] = "<none>";

    if (choice == 0) {
        if (askAllowed) {
            choice = AskForDevice(count);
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
        } else {
            opened = true;
            mexPrintf("Connected!\n");
            // Preset, so a failed version call shows 0.0.0 instead of stack contents.
            uint32_t version = 0;
            FT_GetDriverVersion(ftHandle, &version);
            mexPrintf("\t Driver version = %x.%x.%x\n", static_cast<unsigned>(version >> 16),
                      static_cast<unsigned>((version >> 8) & 0xFF),
                      static_cast<unsigned>(version & 0xFF));
            CopyDescription(records[choice - 1], description);
            ConfigureBridge(ftHandle);
        }
    }

    double *ok = CreateDoubleRow(&plhs[0], 1);
    double *handleOut = CreateDoubleRow(&plhs[1], 1);
    ok[0] = opened ? 1.0 : 0.0;
    handleOut[0] = opened ? HandleToDouble(DriverHandleValue(ftHandle)) : 0.0;
    plhs[2] = mxCreateString(description);

    std::free(records);
    mxFree(text);
}
