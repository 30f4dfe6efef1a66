// hippins: sets the bit mode of a USB 2 bridge that hipopen opened.
//   ok = hippins(handle, mask, mode)
// Mask and mode go to the driver as they are (truncated to integers; the driver takes 8 bits of
// each); whatever it makes of them shows only in its status. Silent on success.
#include <cstdint>

#include "conversions.h"
#include "d2xx_api.h"
#include "host.h"
#include "host_input.h"
#include "host_output.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 3) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "Three input arguments required.");
    }
    if (nlhs > 1) {
        mexErrMsgIdAndTxt("MATLAB:yprime:maxlhs", "Too many output arguments.");
    }
    FT_HANDLE ftHandle = ReadDriverHandle(prhs[0], "hippins", "handle");
    uint8_t mask = static_cast<uint8_t>(Low16(ReadIntegerInput(prhs[1], "hippins", "mask")));
    uint8_t mode = static_cast<uint8_t>(Low16(ReadIntegerInput(prhs[2], "hippins", "mode")));

    double *ok = CreateDoubleRow(&plhs[0], 1);
    uint32_t ftStatus = FT_SetBitMode(ftHandle, mask, mode);
    if (ftStatus == FT2_OK) {
        ok[0] = 1.0;
    } else {
        ok[0] = 0.0;
        mexPrintf("\t ftStatus : %d \n", static_cast<int>(ftStatus));
    }
}
