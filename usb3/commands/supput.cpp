// supput: writes one device register over an open USB 3 bridge.
//   ok = supput(handle, address, data)
// One register write through the USB 3 link, acknowledged by the device; the link prints every
// failure, so the command prints nothing of its own. ok is set even when no output is requested.
#include "conversions.h"
#include "host.h"
#include "host_input.h"
#include "host_output.h"
#include "usb3_link.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 3) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "3 input arguments required.");
    }
    if (nlhs > 1) {
        mexErrMsgIdAndTxt("MATLAB:yprime:maxlhs", "Too many output arguments.");
    }
    double *ok = CreateDoubleRow(&plhs[0], 1);
    FT_HANDLE ftHandle = ReadDriverHandle(prhs[0], "supput", "handle");
    uint16_t address = Low16(ReadIntegerInput(prhs[1], "supput", "address"));
    uint16_t data = Low16(ReadIntegerInput(prhs[2], "supput", "data"));

    uint32_t ftStatus = WriteUSB(ftHandle, address, data);
    ok[0] = ftStatus == FT3_OK ? 1.0 : 0.0;
}
