// usb3acq_copy_baseline: [w0, w1, w2, w3] = usb3acq_copy_baseline(count)
// The floor under the acquisition commands' host-side cost: count x 8 bytes copied from one host
// buffer into another (standing in for the transfer) and spread over four double rows exactly as
// supfifo and supflow spread their entries. No driver, no device.
#include <cstdint>
#include <cstring>

#include "mex.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1 || nlhs != 4) {
        mexErrMsgIdAndTxt("usb3acq_copy_baseline:arguments", "Use [w0, w1, w2, w3] = usb3acq_copy_baseline(count).");
        return;
    }
    double requested = mxGetScalar(prhs[0]);
    uint32_t count = requested > 0 && requested <= 1e8 ? static_cast<uint32_t>(requested) : 0;
    size_t bytes = static_cast<size_t>(count) * 8;

    // Words that vary, so that the copy cannot be folded away.
    uint16_t *source = static_cast<uint16_t *>(mxCalloc(bytes + 8, 1));
    uint16_t *received = static_cast<uint16_t *>(mxCalloc(bytes + 8, 1));
    for (size_t i = 0; i < static_cast<size_t>(count) * 4; ++i) {
        source[i] = static_cast<uint16_t>(i * 40503u);
    }
    std::memcpy(received, source, bytes);

    double *rows[4];
    for (int k = 0; k < 4; ++k) {
        plhs[k] = mxCreateDoubleMatrix(1, count, mxREAL);
        rows[k] = mxGetPr(plhs[k]);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t *entry = received + static_cast<size_t>(i) * 4;
        rows[0][i] = entry[0];
        rows[1][i] = entry[1];
        rows[2][i] = entry[2];
        rows[3][i] = entry[3];
    }
}
