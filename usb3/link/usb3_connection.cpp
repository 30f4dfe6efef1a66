// Opening a listed USB 3 bridge; see usb3_connection.h.
#include "usb3_connection.h"

#include "conversions.h"
#include "host.h"

namespace {

unsigned Low32Bits(uint64_t value) { return static_cast<unsigned>(value & 0xFFFFFFFFu); }

}  // namespace

bool OpenListedBridge(const D3xxDeviceRecord &record, uint32_t choice, FT_HANDLE *ftHandle)
{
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
    return true;
}
