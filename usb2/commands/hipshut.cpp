// hipshut: closes a USB 2 bridge that hipopen opened.
//   ok = hipshut(handle)
// The handle goes to the driver unchecked; the driver's status alone decides ok.
#include <cstdint>

#include "d2xx_api.h"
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
    FT_HANDLE ftHandle = ReadDriverHandle(prhs[0], "hipshut", "handle");

    double *ok = CreateDoubleRow(&plhs[0], 1);
    uint32_t ftStatus = FT_Close(ftHandle);
    if (ftStatus == FT2_OK) {
        ok[0] = 1.0;
        mexPrintf("Connection closed. \n");
    } else {
        ok[0] = 0.0;
        mexPrintf("Close failed! \n");
        mexPrintf("\t ftStatus : %d \n", static_cast<int>(ftStatus));
    }
}
