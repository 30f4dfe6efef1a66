// hipopen: lists the USB 2 bridges, picks one by its Description (or by the number the user
// types at the prompt), closes it when the list shows it open, opens it and configures it for
// the ASCII link: latency timer 2, a device reset, 230400 baud, 8 data bits, 1 stop bit, no
// parity.
//   [ok, handle, description] = hipopen(text, ask)
// Configuration failures are printed but do not undo the open: the caller still gets the handle
// and can close it. Nothing opened gives ok 0, handle 0 and "<none>". The open and the
// configuration are the link's OpenListedBridge, which hipopenindex shares.
#include <cstdint>

#include "conversions.h"
#include "d2xx_api.h"
#include "device_list.h"
#include "device_menu.h"
#include "host.h"
#include "host_input.h"
#include "host_text_input.h"
#include "usb2_connection.h"

namespace {

constexpr uint32_t kDescriptionSize = sizeof(D2xxDeviceRecord{}.Description);

// Builds and fetches the driver's device list. Returns the number of records that can be used:
// 0 when a call failed or the list could not be allocated, and never more than were allocated,
// whatever count the fetch leaves. The list comes from the host's allocator: the host reclaims
// it however the call ends, an interrupt at the prompt included (the host then unwinds past
// this command and no release here would run).
uint32_t FetchDeviceList(D2xxDeviceRecord **records)
{
    DeviceListRead read = ReadDeviceList(FT_CreateDeviceInfoList, FT_GetDeviceInfoList, records);
    if (read.step == kListBuildFailed) {
        return 0;
    }
    mexPrintf("Number of HIP devices found: %d \n", static_cast<int>(read.reported));
    if (read.step == kListAllocationFailed) {
        mexPrintf("\t Not enough memory for the device list.\n");
    }
    return read.count;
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
    char description[kDescriptionSize + 1] = "";

    if (choice == 0) {
        if (askAllowed) {
            choice = AskForDeviceNumber();
        } else {
            mexPrintf("User input is skipped.\n");
        }
    }
    if (choice != 0 && choice <= count) {
        opened = OpenListedBridge(records[choice - 1], choice, &ftHandle);
        if (opened) {
            CopyTextField(description, records[choice - 1].Description, kDescriptionSize);
        }
    }

    SetOpenOutputs(plhs, opened, DriverHandleValue(ftHandle), description);

    if (records != nullptr) {
        mxFree(records);
    }
    mxFree(text);
}
