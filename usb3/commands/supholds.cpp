// supholds: whether the driver still holds a USB 3 handle, for the bridge objects, which ask it
// once a call on their handle failed: a bridge opened again elsewhere (supopen, another object)
// had this handle closed, and the driver's list then shows the device under another handle or
// none.
//   [ok, held] = supholds(handle)
//   [ok, held] = supholds(handle, serial)
// held is true when a record of the driver's list shows handle as its device's handle (and has
// the serial number serial: a driver that reuses a closed handle's value for another board does
// not make that board the one the caller opened). The
// handle is only compared, never passed to the driver. A list the driver cannot build or fetch
// gives ok 0, held false and one line; nothing is printed otherwise.
#include "d3xx_api.h"
#include "device_list.h"
#include "host.h"
#include "host_input.h"
#include "host_text_input.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1 && nrhs != 2) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "One or two input arguments required.");
    }
    if (nlhs != 2) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumOutputs", "2 output arguments required.");
    }
    uint64_t handle = ReadHandleInput(prhs[0], "supholds", "handle");
    char serial[kSerialNumberBytes + 1] = "";
    if (nrhs == 2) {
        ReadSerialInput(prhs[1], "supholds", serial);
    }
    ReturnHandleHeld<D3xxDeviceRecord>("supholds", FT_CreateDeviceInfoList, FT_GetDeviceInfoList,
                                       handle, nrhs == 2 ? serial : nullptr, plhs);
}
