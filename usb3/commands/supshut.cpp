// supshut: closes a USB 3 bridge that supopen opened.
//   ok = supshut(handle)
// One FT_Close on the handle; the driver's status alone decides the outcome, printed on the
// console. A failed close is no host error, so scripts can test ok.
#include <cstdint>

#include "d3xx_api.h"
#include "host.h"
#include "host_input.h"
#include "host_output.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "One input arguments required.");
    }
    if (nlhs > 1) {
        mexErrMsgIdAndTxt("MATLAB:yprime:maxlhs", "Too many output arguments.");
    }
    double *ok = CreateDoubleRow(&plhs[0], 1);
    FT_HANDLE ftHandle = ReadDriverHandle(prhs[0], "supshut", "handle");

    uint32_t ftStatus = FT_Close(ftHandle);
    if (ftStatus == FT3_OK) {
        ok[0] = 1.0;
        mexPrintf("Connection closed. \n");
    } else {
        ok[0] = 0.0;
        mexPrintf("Close failed! \n");
        mexPrintf("\t ftStatus : %d \n", static_cast<int>(ftStatus));
    }
}
