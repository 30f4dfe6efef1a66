// hipopenindex: opens the USB 2 bridge at a driver list index, with no menu and no prompt, so a
// script (and HipBridge, which finds the index by serial number or Description with hiplist)
// never waits for a person.
//   [ok, handle, description] = hipopenindex(index)
//   [ok, handle, description] = hipopenindex(index, serial)
// index is the 0-based Index that hiplist reports, a whole number (anything else is refused before
// the driver is asked: an index rounded or read from element 0 could select another board). With
// serial, the open takes that board or none: the record at index must have that serial number,
// and so must the record that shows the new handle afterwards (the list may change in between). The open is hipopen's (the link's
// OpenListedBridge): a record that shows the device open is closed first, the device is opened
// by its index and configured for the ASCII link, and the same lines are printed (the device
// number in them is index + 1, hipopen's menu number). An index with no record, or a list that
// cannot be read, opens nothing: ok 0, handle 0, "<none>" and one line.
#include <cstdint>

#include "d2xx_api.h"
#include "device_list.h"
#include "host.h"
#include "host_input.h"
#include "host_text_input.h"
#include "usb2_connection.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1 && nrhs != 2) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "One or two input arguments required.");
    }
    if (nlhs != 3) {
        mexErrMsgIdAndTxt("MATLAB:yprime:maxlhs", "Three output arguments required.");
    }
    int64_t index = ReadListIndexInput(prhs[0], "hipopenindex");
    char serial[kSerialNumberBytes + 1] = "";
    if (nrhs == 2) {
        ReadSerialInput(prhs[1], "hipopenindex", serial);
    }
    ReturnOpenedByIndex<D2xxDeviceRecord>("hipopenindex", FT_CreateDeviceInfoList,
                                          FT_GetDeviceInfoList, OpenListedBridge, FT_Close, index,
                                          nrhs == 2 ? serial : nullptr, plhs);
}
