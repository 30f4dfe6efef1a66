// supget: reads one device register over an open USB 3 bridge.
//   [ok, value] = supget(handle, address)
//   [ok, value, level, checksum] = supget(handle, address)
// One immediate register read through the USB 3 link; the link prints every failure, so the
// command prints nothing of its own. value is 0 whenever ok is 0. Every read answer carries the
// device's FIFO level word and FIFO checksum word as well; the four-output form hands them back
// (a health check reads them without arming anything), 0 when ok is 0.
#include "conversions.h"
#include "host.h"
#include "host_input.h"
#include "host_output.h"
#include "usb3_link.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 2) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "2 input arguments required.");
    }
    if (nlhs != 2 && nlhs != 4) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumOutputs", "2 output arguments required.");
    }
    double *ok = CreateDoubleRow(&plhs[0], 1);
    double *value = CreateDoubleRow(&plhs[1], 1);
    double *level = nlhs == 4 ? CreateDoubleRow(&plhs[2], 1) : nullptr;
    double *checksum = nlhs == 4 ? CreateDoubleRow(&plhs[3], 1) : nullptr;
    FT_HANDLE ftHandle = ReadDriverHandle(prhs[0], "supget", "handle");
    uint16_t address = Low16(ReadIntegerInput(prhs[1], "supget", "address"));

    uint32_t dataWord = 0;
    uint32_t levelWord = 0;
    uint16_t fifoChecksumWord = 0;
    uint32_t ftStatus =
        ReadUSB(ftHandle, address, &dataWord, &levelWord, &fifoChecksumWord, kReadImmediate);
    ok[0] = ftStatus == FT3_OK ? 1.0 : 0.0;
    value[0] = static_cast<double>(dataWord);
    // The link leaves the checksum word as it was on a failure; 0 then, like the other outputs.
    if (level != nullptr && ftStatus == FT3_OK) {
        level[0] = static_cast<double>(levelWord);
        checksum[0] = static_cast<double>(fifoChecksumWord);
    }
}
