// supopenindex: opens the USB 3 bridge at a driver list index, with no menu and no prompt, so a
// script (and SupBridge, which finds the index by serial number or Description with suplist)
// never waits for a person.
//   [ok, handle, description] = supopenindex(index)
// index is the 0-based Index that suplist reports. The open is supopen's (the link's
// OpenListedBridge): a record that shows a handle is closed first, the device is created by its
// index, and the same lines are printed (the device number in them is index + 1, supopen's menu
// number). An index with no record, or a list that cannot be read, opens nothing: ok 0, handle
// 0, "<none>" and one line.
#include <cstdint>

#include "d3xx_api.h"
#include "device_list.h"
#include "host.h"
#include "host_input.h"
#include "usb3_connection.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "One input argument required.");
    }
    if (nlhs != 3) {
        mexErrMsgIdAndTxt("MATLAB:yprime:maxlhs", "Three output arguments required.");
    }
    int64_t index = ReadIntegerInput(prhs[0], "supopenindex", "index");
    ReturnOpenedByIndex<D3xxDeviceRecord>("supopenindex", FT_CreateDeviceInfoList,
                                          FT_GetDeviceInfoList, OpenListedBridge, index, plhs);
}
