// supopen: lists the attached USB 3 bridges, picks one and opens it.
//   [ok, handle, description] = supopen(text)
// The device whose Description equals text is chosen (the last one, when several match);
// otherwise the user is asked for a list number through the host's input prompt. A device the
// driver's list shows as open is closed first, then the device is opened by its list index.
// It relies on the D3XX device list calls, FT_Close, FT_Create and FT_GetDriverVersion only; the
// open itself is the link's OpenListedBridge, which supopenindex shares.
#include <cstdint>

#include "conversions.h"
#include "d3xx_api.h"
#include "device_list.h"
#include "device_menu.h"
#include "host.h"
#include "host_text_input.h"
#include "usb3_connection.h"

namespace {

constexpr size_t kSerialNumberBytes = sizeof(D3xxDeviceRecord::SerialNumber);
constexpr size_t kDescriptionBytes = sizeof(D3xxDeviceRecord::Description);

// The driver's list, fetched into memory the command owns. count is the number of records that
// are valid and held by the buffer; 0 when the list could not be built, allocated or fetched.
struct DeviceList {
    D3xxDeviceRecord *records;
    uint32_t count;
    bool fetched;
};

const char *FlagLabel(uint32_t flags)
{
    if (flags & FT3_FLAGS_SUPERSPEED) {
        return "[USB 3]";
    }
    if (flags & FT3_FLAGS_HISPEED) {
        return "[USB 2]";
    }
    if (flags & FT3_FLAGS_OPENED) {
        return "[OPENED]";
    }
    return "";
}

unsigned Low32Bits(uint64_t value) { return static_cast<unsigned>(value & 0xFFFFFFFFu); }

// Builds and fetches the driver's list, printing the count. A failure at any step leaves a list
// with no valid record, so that whatever the user answers at the prompt opens nothing. The list
// comes from the host's allocator: the host reclaims it however the call ends, an interrupt at
// the prompt included (the host then unwinds past this command and no release here would run).
DeviceList FetchDeviceList()
{
    DeviceList list{nullptr, 0, false};
    DeviceListRead read =
        ReadDeviceList(FT_CreateDeviceInfoList, FT_GetDeviceInfoList, &list.records);
    if (read.step == kListBuildFailed) {
        return list;
    }
    mexPrintf("Number of SUP devices found: %d \n", static_cast<int>(read.reported));
    if (read.step == kListAllocationFailed) {
        mexPrintf("Could not allocate the list of %d devices.\n", static_cast<int>(read.reported));
    }
    list.count = read.count;
    list.fetched = read.step == kListRead && read.reported != 0;
    return list;
}

void PrintDeviceList(const DeviceList &list)
{
    mexPrintf("\nDetailed list of connected devices:\n\n");
    for (uint32_t i = 0; i < list.count; ++i) {
        const D3xxDeviceRecord &record = list.records[i];
        char serialNumber[kSerialNumberBytes + 1];
        char description[kDescriptionBytes + 1];
        CopyTextField(serialNumber, record.SerialNumber, kSerialNumberBytes);
        CopyTextField(description, record.Description, kDescriptionBytes);
        mexPrintf("\t Device[%d]\n", static_cast<int>(i));
        // Type is an unsigned field: printed as such, it reads the same as a signed decimal for
        // every value up to 2^31 - 1 and never turns negative above it.
        mexPrintf("\t\t Flags: 0x%x %s | Type: %u | ID: 0x%08X | ftHandle=0x%x\n",
                  static_cast<unsigned>(record.Flags), FlagLabel(record.Flags),
                  static_cast<unsigned>(record.Type), static_cast<unsigned>(record.ID),
                  Low32Bits(record.ftHandle));
        mexPrintf("\t\t SerialNumber=%s\n", serialNumber);
        mexPrintf("\t\t Description=%s\n", description);
    }
    mexPrintf("\n\n");
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "One input argument required.");
    }
    if (nlhs != 3) {
        mexErrMsgIdAndTxt("MATLAB:yprime:maxlhs", "Three output arguments required.");
    }
    char *text = ReadTextInput(prhs[0]);

    DeviceList list = FetchDeviceList();
    uint32_t choice = 0;
    if (list.fetched) {
        PrintDeviceList(list);
        choice = RecogniseByDescription(list.records[0].Description, sizeof(D3xxDeviceRecord),
                                        kDescriptionBytes, list.count, text);
    }
    if (choice == 0) {
        choice = AskForDeviceNumber();
    }

    // Answer 0 quits; an answer beyond the valid records opens nothing.
    FT_HANDLE ftHandle = nullptr;
    char description[kDescriptionBytes + 1] = "";
    bool opened = choice != 0 && choice <= list.count &&
                  OpenListedBridge(list.records[choice - 1], choice, &ftHandle);
    if (opened) {
        CopyTextField(description, list.records[choice - 1].Description, kDescriptionBytes);
    }

    SetOpenOutputs(plhs, opened, DriverHandleValue(ftHandle), description);
    mxFree(text);
    if (list.records != nullptr) {
        mxFree(list.records);
    }
}
