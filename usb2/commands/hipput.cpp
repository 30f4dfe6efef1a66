// hipput: writes one device register over an open USB 2 bridge.
//   ok = hipput(handle, address, data)
// One WriteRegAscii line. The device does not acknowledge writes, so ok 1 only says that the
// driver accepted the line. Address and data keep their low 16 bits (65536 writes 0 to 0).
#include <cstdint>

#include "conversions.h"
#include "host.h"
#include "host_input.h"
#include "host_output.h"
#include "usb2_link.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 3) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "3 input arguments required.");
    }
    if (nlhs > 1) {
        mexErrMsgIdAndTxt("MATLAB:yprime:maxlhs", "Too many output arguments.");
    }
    FT_HANDLE ftHandle = ReadDriverHandle(prhs[0], "hipput", "handle");
    uint16_t address = Low16(ReadIntegerInput(prhs[1], "hipput", "address"));
    uint16_t data = Low16(ReadIntegerInput(prhs[2], "hipput", "data"));

    // The host always provides the first output slot, even when no output was asked for.
    double *ok = CreateDoubleRow(&plhs[0], 1);
    ok[0] = WriteRegAscii(ftHandle, address, data) == 0 ? 1.0 : 0.0;
}
