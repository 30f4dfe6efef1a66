// hipget: reads one device register over an open USB 2 bridge.
//   [ok, value] = hipget(handle, address)
// One ReadRegAscii transaction; its retries and console lines are the link's, and this command
// prints nothing of its own. A failed read gives ok 0 and value 0, never a host error.
#include <cstdint>

#include "conversions.h"
#include "host.h"
#include "host_input.h"
#include "host_output.h"
#include "usb2_link.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 2) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "2 input arguments required.");
    }
    if (nlhs != 2) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumOutputs", "2 output arguments required.");
    }
    FT_HANDLE ftHandle = ReadDriverHandle(prhs[0], "hipget", "handle");
    int32_t address = static_cast<int32_t>(Low32(ReadIntegerInput(prhs[1], "hipget", "address")));

    double *ok = CreateDoubleRow(&plhs[0], 1);
    double *valueOut = CreateDoubleRow(&plhs[1], 1);

    uint32_t value = 0;
    uint32_t ftStatus = ReadRegAscii(ftHandle, address, &value);
    ok[0] = ftStatus == 0 ? 1.0 : 0.0;
    valueOut[0] = static_cast<double>(value);
}
