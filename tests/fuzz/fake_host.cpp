// The fuzzers' host of fake_host.h.
#include "fake_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "fuzz_input.h"

// What the host's opaque mxArray stands for here.
struct FakeArray {
    mxClassID classId;
    size_t rows;
    size_t columns;
    // Zero-filled when NewArray creates the array, and sized from rows, columns and class. For a
    // char array it stays zero, because the characters live in `text`.
    std::vector<uint8_t> data;
    std::string text;
};

namespace {
// The cast checks nothing at run time, so the pointer must be one that NewArray returned.
// Constness is dropped here so that read-only and writing calls share one way in.
FakeArray *Of(const mxArray *array)
{
    return static_cast<FakeArray *>(const_cast<mxArray *>(array));
}
}  // namespace

namespace fuzz {
namespace {

// Holds the arrays still alive: NewArray adds, mxDestroyArray removes, and ReclaimHostMemory
// deletes what is left. An address missing from the set is how a second destroy is noticed.
std::set<mxArray *> arrays;  // FakeArray behind each
std::set<void *> blocks;

// A host that runs out of memory: far beyond what any fuzz case should ask for.
constexpr size_t kHostMemoryLimit = size_t{256} << 20;

size_t ElementBytes(mxClassID classId)
{
    switch (classId) {
    case mxUINT16_CLASS:
    case mxINT16_CLASS:
        return 2;
    case mxCHAR_CLASS:
        return 2;
    case mxUINT8_CLASS:
    case mxINT8_CLASS:
    case mxLOGICAL_CLASS:
        return 1;
    case mxUINT32_CLASS:
    case mxINT32_CLASS:
    case mxSINGLE_CLASS:
        return 4;
    default:
        return 8;
    }
}

mxArray *NewArray(mxClassID classId, size_t rows, size_t columns)
{
    // A 1000 by 2 mxUINT16_CLASS array takes 1000 * 2 * 2 = 4000 bytes. A double column of
    // 33,554,432 elements just meets the limit; one element more returns null.
    size_t bytes = rows * columns * ElementBytes(classId);
    if (bytes > kHostMemoryLimit) {
        return nullptr;
    }
    FakeArray *array = new FakeArray{classId, rows, columns, std::vector<uint8_t>(bytes, 0), ""};
    arrays.insert(array);
    return array;
}

}  // namespace

mxArray *DoubleScalar(double value) { return mxCreateDoubleScalar(value); }
mxArray *Text(const char *text) { return mxCreateString(text); }

void ReclaimHostMemory()
{
    // Arrays and blocks marked persistent go too, since marking them does nothing here. No pointer
    // obtained from the host may be used after this call.
    for (mxArray *array : arrays) {
        delete Of(array);
    }
    arrays.clear();
    for (void *block : blocks) {
        std::free(block);
    }
    blocks.clear();
}

void ExpectRow(const mxArray *row, size_t columns, bool mayHoldData)
{
    if (row == nullptr || Of(row)->classId != mxDOUBLE_CLASS || Of(row)->rows != 1 ||
        Of(row)->columns != columns) {
        std::abort();
    }
    const double *values = reinterpret_cast<const double *>(Of(row)->data.data());
    for (size_t i = 0; i < columns; ++i) {
        // Zero passes either way, 65535 passes only when the row may hold data, and 65536 aborts
        // in both cases.
        if (values[i] < 0 || values[i] > 65535 || (!mayHoldData && values[i] != 0)) {
            std::abort();
        }
    }
}

void ExpectOk(const mxArray *ok)
{
    if (ok == nullptr || Of(ok)->rows != 1 || Of(ok)->columns != 1) {
        std::abort();
    }
    double value = Value(ok);
    if (value != 0 && value != 1) {
        std::abort();
    }
}

double Value(const mxArray *scalar)
{
    double value = 0;
    // Copies eight bytes whatever the class, so the array's data must be at least that long;
    // mxGetScalar checks this before it calls.
    std::memcpy(&value, Of(scalar)->data.data(), sizeof value);
    return value;
}

bool IsText(const mxArray *array, const char *text)
{
    return array != nullptr && Of(array)->classId == mxCHAR_CLASS && Of(array)->text == text;
}

}  // namespace fuzz

using fuzz::NewArray;

extern "C" {

int mexPrintf(const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    // The text is dropped, but formatting it still makes the arguments be read as the format says.
    // The result is the full length, even beyond the buffer.
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return length;
}

// Throwing keeps control from returning to the caller, as the real call does; the message is not
// formatted.
void mexErrMsgIdAndTxt(const char *, const char *, ...) { throw fuzz::HostError(); }

mxArray *mexCallMATLABWithTrap(int nargout, mxArray *argout[], int, mxArray *[], const char *)
{
    // The prompt's answer: a number, nothing, or text.
    uint8_t kind = fuzz::Byte();
    // Kinds 0 to 15 return a trapped error and leave argout untouched. Kinds 16 to 31 answer with
    // text, and the rest with a signed byte divided by 3, so 100 gives 33.33 and -128 gives
    // -42.67.
    if (kind < 16) {
        return mxCreateString("trapped error");
    }
    if (nargout > 0) {
        argout[0] = kind < 32 ? mxCreateString("text")
                              : mxCreateDoubleScalar(static_cast<int8_t>(fuzz::Byte()) / 3.0);
    }
    return nullptr;
}

void mexMakeArrayPersistent(mxArray *) {}
void mexMakeMemoryPersistent(void *) {}

void *mxCalloc(size_t count, size_t size)
{
    // Dividing the limit avoids the overflow that count * size could have. With size 8, a count
    // above 33,554,432 is refused.
    if (size != 0 && count > fuzz::kHostMemoryLimit / size) {
        return nullptr;
    }
    // A zero count or size is raised to one because calloc may return null for an empty request.
    void *block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    fuzz::blocks.insert(block);
    return block;
}

void mxFree(void *block)
{
    if (fuzz::blocks.erase(block) != 1) {
        std::abort();  // freeing what the host did not hand out, or twice
    }
    std::free(block);
}

mxArray *mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity)
{
    return NewArray(mxDOUBLE_CLASS, rows, columns);
}

mxArray *mxCreateDoubleScalar(double value)
{
    mxArray *array = NewArray(mxDOUBLE_CLASS, 1, 1);
    std::memcpy(Of(array)->data.data(), &value, sizeof value);
    return array;
}

mxArray *mxCreateNumericMatrix(mwSize rows, mwSize columns, mxClassID classId, mxComplexity)
{
    return NewArray(classId, rows, columns);
}

mxArray *mxCreateString(const char *text)
{
    // An empty string makes a 1 by 0 array, which mxIsEmpty reports as empty.
    mxArray *array = NewArray(mxCHAR_CLASS, 1, std::strlen(text));
    Of(array)->text = text;
    return array;
}

void mxDestroyArray(mxArray *array)
{
    if (array == nullptr) {
        return;
    }
    if (fuzz::arrays.erase(array) != 1) {
        std::abort();  // destroying what the host did not hand out, or twice
    }
    delete Of(array);
}

bool mxIsChar(const mxArray *array) { return Of(array)->classId == mxCHAR_CLASS; }
bool mxIsComplex(const mxArray *) { return false; }
bool mxIsLogical(const mxArray *array) { return Of(array)->classId == mxLOGICAL_CLASS; }
bool mxIsNumeric(const mxArray *array)
{
    return Of(array)->classId != mxCHAR_CLASS && Of(array)->classId != mxLOGICAL_CLASS;
}
bool mxIsSparse(const mxArray *) { return false; }
bool mxIsEmpty(const mxArray *array) { return Of(array)->rows * Of(array)->columns == 0; }
size_t mxGetM(const mxArray *array) { return Of(array)->rows; }
size_t mxGetNumberOfElements(const mxArray *array) { return Of(array)->rows * Of(array)->columns; }
double *mxGetPr(const mxArray *array)
{
    return reinterpret_cast<double *>(const_cast<uint8_t *>(Of(array)->data.data()));
}
void *mxGetData(const mxArray *array)
{
    if (Of(array)->classId == mxCHAR_CLASS) {
        return Of(array)->text.data();
    }
    return const_cast<uint8_t *>(Of(array)->data.data());
}
double mxGetScalar(const mxArray *array)
{
    // An empty double matrix has no bytes to read, so it yields 0, as does any class other than
    // double.
    if (Of(array)->classId != mxDOUBLE_CLASS || Of(array)->data.size() < sizeof(double)) {
        return 0;
    }
    return fuzz::Value(array);
}
mxClassID mxGetClassID(const mxArray *array) { return Of(array)->classId; }
mwIndex *mxGetIr(const mxArray *) { return nullptr; }
mwIndex *mxGetJc(const mxArray *) { return nullptr; }

char *mxArrayToString(const mxArray *array)
{
    // mxCalloc zeroes the block, so the extra byte is already the terminator. The caller owns the
    // copy and releases it with mxFree; otherwise ReclaimHostMemory does.
    char *text = static_cast<char *>(mxCalloc(Of(array)->text.size() + 1, 1));
    std::memcpy(text, Of(array)->text.data(), Of(array)->text.size());
    return text;
}

}  // extern "C"
