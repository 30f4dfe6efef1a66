// bench_copy_rows: [r1, ..., rk] = bench_copy_rows(words)
// The floor under an acquisition command's host-side cost: the 16-bit words of a uint16 row
// (prepared once by the caller, standing in for the transfer's bytes) spread over k double rows,
// word j to row j mod k, exactly as the commands spread entries (k = 4) or samples (k = 1).
#include <cstdint>

#include "mex.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1 || nlhs < 1 || !mxIsUint16(prhs[0])) {
        mexErrMsgIdAndTxt("bench_copy_rows:arguments",
                          "Use [r1, ..., rk] = bench_copy_rows(uint16 words).");
        return;
    }
    const uint16_t *words = static_cast<const uint16_t *>(mxGetData(prhs[0]));
    size_t rows = static_cast<size_t>(nlhs);
    size_t count = mxGetNumberOfElements(prhs[0]) / rows;
    double *out[8];
    for (size_t k = 0; k < rows && k < 8; ++k) {
        plhs[k] = mxCreateDoubleMatrix(1, count, mxREAL);
        out[k] = mxGetPr(plhs[k]);
    }
    if (rows == 4) {
        for (size_t i = 0; i < count; ++i) {
            const uint16_t *entry = words + 4 * i;
            out[0][i] = entry[0];
            out[1][i] = entry[1];
            out[2][i] = entry[2];
            out[3][i] = entry[3];
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            out[0][i] = words[i];
        }
    }
}
