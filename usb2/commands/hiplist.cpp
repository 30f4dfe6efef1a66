// hiplist: the attached USB 2 bridges as data, for scripts that choose a bridge themselves.
//   [ok, list] = hiplist()
// list is a 1 x n struct array, one element per record of the driver's device list, in the
// driver's order (fields in device_list.h); 1 x 0 when none is attached. Nothing is printed on
// success; a list the driver cannot build or fetch gives ok 0, the empty list and one line.
#include "d2xx_api.h"
#include "device_list.h"
#include "host.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *[])
{
    if (nrhs != 0) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "No input arguments allowed.");
    }
    if (nlhs != 2) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumOutputs", "2 output arguments required.");
    }
    ReturnDeviceList<D2xxDeviceRecord>("hiplist", FT_CreateDeviceInfoList, FT_GetDeviceInfoList,
                                       plhs);
}
