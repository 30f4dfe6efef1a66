// The commands' output rows; see host_output.h.
#include "host_output.h"

#include <cstring>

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

// Both hosts offer it (MATLAB since R2015a, Octave's mex.h as well).
double *CreateUninitDoubleRow(mxArray **slot, uint32_t columns)
{
    *slot = mxCreateUninitNumericMatrix(1, columns, mxDOUBLE_CLASS, mxREAL);
    return mxGetPr(*slot);
}

void CreateUninitDoubleRows(mxArray *slots[], uint32_t rowCount, uint32_t columns, double *rows[])
{
    for (uint32_t k = 0; k < rowCount; ++k) {
        rows[k] = CreateUninitDoubleRow(&slots[k], columns);
    }
}

void ZeroDoubleRows(double *rows[], uint32_t rowCount, uint32_t columns)
{
    for (uint32_t k = 0; k < rowCount && columns != 0; ++k) {
        // All-zero bytes are the double 0.0.
        std::memset(rows[k], 0, static_cast<size_t>(columns) * sizeof(double));
    }
}
