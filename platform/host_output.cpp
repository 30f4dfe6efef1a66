// The commands' output rows; see host_output.h.
#include "host_output.h"

double *CreateDoubleRow(mxArray **slot, uint32_t columns)
{
    *slot = mxCreateDoubleMatrix(1, columns, mxREAL);
    return mxGetPr(*slot);
}

void CreateDoubleRows(mxArray *slots[], uint32_t rowCount, uint32_t columns, double *rows[])
{
    for (uint32_t k = 0; k < rowCount; ++k) {
        rows[k] = CreateDoubleRow(&slots[k], columns);
    }
}
