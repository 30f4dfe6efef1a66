// hipopenindex: opens the USB 2 bridge at a driver list index, with no menu and no prompt, so a
// script (and HipBridge, which finds the index by serial number or Description with hiplist)
// never waits for a person.
//   [ok, handle, description] = hipopenindex(index)
// index is the 0-based Index that hiplist reports. The open is hipopen's (the link's
// OpenListedBridge): a record that shows the device open is closed first, the device is opened
// by its index and configured for the ASCII link, and the same lines are printed (the device
// number in them is index + 1, hipopen's menu number). An index with no record, or a list that
// cannot be read, opens nothing: ok 0, handle 0, "<none>" and one line.
#include <cstdint>

#include "d2xx_api.h"
#include "device_list.h"
#include "host.h"
#include "host_input.h"
#include "usb2_connection.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "One input argument required.");
    }
    if (nlhs != 3) {
        mexErrMsgIdAndTxt("MATLAB:yprime:maxlhs", "Three output arguments required.");
    }
    int64_t index = ReadIntegerInput(prhs[0], "hipopenindex", "index");
    ReturnOpenedByIndex<D2xxDeviceRecord>("hipopenindex", FT_CreateDeviceInfoList,
                                          FT_GetDeviceInfoList, OpenListedBridge, index, plhs);
}
