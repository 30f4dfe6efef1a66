// supopen: lists the attached USB 3 bridges, picks one and opens it.
//   [ok, handle, description] = supopen(text)
// The device whose Description equals text is chosen (the last one, when several match);
// otherwise the user is asked for a list number through the host's input prompt. A device the
// driver's list shows as open is closed first, then the device is opened by its list index.
// It relies on the D3XX device list calls, FT_Close, FT_Create and FT_GetDriverVersion only; it
// shares no code with the USB 3 link and is the only USB 3 command that creates a handle.
#include <cstdint>

#include "conversions.h"
#include "d3xx_api.h"
#include "device_menu.h"
#include "host.h"
#include "host_text_input.h"

namespace {

constexpr const char *kNoDevice = "<none>";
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
// with no valid record, so that whatever the user answers at the prompt opens nothing.
DeviceList FetchDeviceList()
{
    DeviceList list{nullptr, 0, false};
    uint32_t count = 0;
    if (FT_CreateDeviceInfoList(&count) != FT3_OK) {
        return list;
    }
    mexPrintf("Number of SUP devices found: %d \n", static_cast<int>(count));
    if (count == 0) {
        return list;
    }
    // From the host's allocator: the host reclaims it however the call ends, an interrupt at the
    // prompt included (the host then unwinds past this command and no release here would run).
    if (count <= SIZE_MAX / sizeof(D3xxDeviceRecord)) {
        void *records = mxCalloc(count, sizeof(D3xxDeviceRecord));
        list.records = static_cast<D3xxDeviceRecord *>(records);
    }
    if (list.records == nullptr) {
        mexPrintf("Could not allocate the list of %d devices.\n", static_cast<int>(count));
        return list;
    }
    uint32_t fetched = count;
    if (FT_GetDeviceInfoList(list.records, &fetched) != FT3_OK) {
        return list;
    }
    // A driver that reports more records than the buffer was made for gets only those read.
    list.count = fetched < count ? fetched : count;
    list.fetched = true;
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

// Opens list record choice - 1, closing it first when the list shows it open. Returns true and
// sets ftHandle and description when the device was opened.
bool OpenDevice(const DeviceList &list, uint32_t choice, FT_HANDLE *ftHandle, char *description)
{
    const D3xxDeviceRecord &record = list.records[choice - 1];
    if (record.ftHandle != 0) {
        mexPrintf("Device is open.\n");
        mexPrintf("Closing device...\n");
        uint32_t closeStatus = FT_Close(DriverHandleFromValue(record.ftHandle));
        if (closeStatus != FT3_OK) {
            mexPrintf("\t FT_Close = %d \n", static_cast<int>(closeStatus));
        }
    }
    mexPrintf("Connecting to device %d... \n", static_cast<int>(choice));
    // The handle line after a failure shows what the create left in its own variable (0 unless
    // the driver wrote something). Nothing is closed then: the former handle, if any, is closed
    // already, and a failed create yields no handle.
    FT_HANDLE created = nullptr;
    uint32_t ftStatus = FT_Create(DriverHandleFromValue(choice - 1), FT3_OPEN_BY_INDEX, &created);
    // A create that reports success but hands back no handle has opened nothing usable: every
    // later command would get handle 0, so it is a failed open.
    if (ftStatus != FT3_OK || created == nullptr) {
        mexPrintf("Connection failed! \n");
        mexPrintf("\t ftHandle=0x%x\n", Low32Bits(DriverHandleValue(created)));
        mexPrintf(ftStatus != FT3_OK ? "\t FT_Create = %d \n"
                                     : "\t FT_Create = %d, but no handle \n",
                  static_cast<int>(ftStatus));
        return false;
    }
    mexPrintf("Connected!\n");
    uint32_t version = 0;
    FT_GetDriverVersion(created, &version);
    mexPrintf("\t Driver version = %x.%x.%x.%x\n", static_cast<unsigned>((version >> 24) & 0xFF),
              static_cast<unsigned>((version >> 16) & 0xFF),
              static_cast<unsigned>((version >> 8) & 0xFF), static_cast<unsigned>(version & 0xFF));
    *ftHandle = created;
    CopyTextField(description, record.Description, kDescriptionBytes);
    return true;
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
    bool opened =
        choice != 0 && choice <= list.count && OpenDevice(list, choice, &ftHandle, description);

    plhs[0] = mxCreateDoubleScalar(opened ? 1.0 : 0.0);
    plhs[1] = mxCreateDoubleScalar(opened ? HandleToDouble(DriverHandleValue(ftHandle)) : 0.0);
    plhs[2] = mxCreateString(opened ? description : kNoDevice);
    mxFree(text);
    if (list.records != nullptr) {
        mxFree(list.records);
    }
}
