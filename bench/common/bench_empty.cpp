// bench_empty: the cost floor of a plug-in call. Takes any inputs and gives each output asked for
// as a 1 x 1 double, the first one 1, as a register command gives its flag and value.
#include "mex.h"

void mexFunction(int nlhs, mxArray *plhs[], int, const mxArray *[])
{
    for (int k = 0; k < (nlhs > 0 ? nlhs : 1); ++k) {
        plhs[k] = mxCreateDoubleScalar(k == 0 ? 1.0 : 0.0);
    }
}
