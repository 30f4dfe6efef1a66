// hipholds: whether the driver still holds a USB 2 handle, for the bridge objects, which ask it
// once a call on their handle failed: a bridge opened again elsewhere (hipopen, another object)
// had this handle closed, and the driver's list then shows the device under another handle or
// none.
//   [ok, held] = hipholds(handle)
// held is true when a record of the driver's list shows handle as its device's handle. The
// handle is only compared, never passed to the driver. A list the driver cannot build or fetch
// gives ok 0, held false and one line; nothing is printed otherwise.
#include "d2xx_api.h"
#include "device_list.h"
#include "host.h"
#include "host_input.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "One input argument required.");
    }
    if (nlhs != 2) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumOutputs", "2 output arguments required.");
    }
    uint64_t handle = ReadHandleInput(prhs[0], "hipholds", "handle");
    ReturnHandleHeld<D2xxDeviceRecord>("hipholds", FT_CreateDeviceInfoList, FT_GetDeviceInfoList,
                                       handle, plhs);
}
