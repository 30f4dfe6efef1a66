// The commands' output rows; see host_output.h.
#include "host_output.h"

#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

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

namespace {

// A large row is fresh memory the kernel hands out page by page as it is first written; 2 MB
// pages make that 512 times fewer faults. Only the whole 2 MB pages inside the row are advised,
// and only where transparent huge pages are enabled on request; elsewhere nothing changes.
void AdviseHugePages(void *data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (data != nullptr && end > start) {
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace

// Both hosts offer it (MATLAB since R2015a, Octave's mex.h as well).
double *CreateUninitDoubleRow(mxArray **slot, uint32_t columns)
{
    *slot = mxCreateUninitNumericMatrix(1, columns, mxDOUBLE_CLASS, mxREAL);
    double *row = *slot != nullptr ? mxGetPr(*slot) : nullptr;
    AdviseHugePages(row, static_cast<size_t>(columns) * sizeof(double));
    return row;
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
        if (rows[k] == nullptr) {
            continue;
        }
        // All-zero bytes are the double 0.0.
        std::memset(rows[k], 0, static_cast<size_t>(columns) * sizeof(double));
    }
}

void KeepLargeRowsInHeap()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
