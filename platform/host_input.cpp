// Safe element-0 reads of numeric host inputs; see host_input.h.
#include "host_input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "conversions.h"

namespace {

// The host copies the message, so one fixed buffer per raise is enough.
[[noreturn]] void RaiseInputError(const char *command, const char *mnemonic, const char *inputName,
                                  const char *problem)
{
    char identifier[96];
    char message[160];
    std::snprintf(identifier, sizeof identifier, "%s:%s", command, mnemonic);
    std::snprintf(message, sizeof message, "Input '%s' %s.", inputName, problem);
    mexErrMsgIdAndTxt(identifier, message);
    // The host leaves the call by unwinding and never comes back here; a host that did would
    // go on reading an input that failed its check, so it is stopped instead.
    std::abort();
}

[[noreturn]] void RaiseBadArgument(const char *command, const char *problem)
{
    char message[160];
    std::snprintf(message, sizeof message, "%s: %s.", command, problem);
    mexErrMsgIdAndTxt("ftbridge:badArgument", message);
    std::abort();
}

void CheckNumericScalarSource(const mxArray *input, const char *command, const char *inputName)
{
    if (input == nullptr || !(mxIsNumeric(input) || mxIsLogical(input))) {
        RaiseInputError(command, "notNumeric", inputName, "must be numeric");
    }
    if (mxIsComplex(input)) {
        RaiseInputError(command, "complexInput", inputName, "must be real");
    }
    if (mxGetNumberOfElements(input) == 0) {
        RaiseInputError(command, "emptyInput", inputName, "has no elements");
    }
}

// Element 0 as a signed or unsigned 64-bit value, whichever holds it exactly; doubles and singles
// come back through isFloating/floatingValue.
struct ElementZero {
    bool isFloating;
    double floatingValue;
    bool isNegative;
    uint64_t magnitudeBits;  // the value itself when not negative, else its two's complement
};

ElementZero ReadElementZero(const mxArray *input)
{
    ElementZero element{false, 0.0, false, 0};
    const void *data = mxGetData(input);
    if (mxIsSparse(input)) {
        // A sparse array stores only its non-zeros, column by column: element 0 is the first
        // stored value when that value sits in row 0 of column 0, and 0 otherwise.
        const mwIndex *columnStarts = mxGetJc(input);
        const mwIndex *rowsOfValues = mxGetIr(input);
        bool stored = columnStarts[1] > columnStarts[0] && rowsOfValues[columnStarts[0]] == 0;
        if (mxIsLogical(input)) {
            element.magnitudeBits =
                stored && static_cast<const mxLogical *>(data)[columnStarts[0]] ? 1 : 0;
        } else {
            element.isFloating = true;
            element.floatingValue =
                stored ? static_cast<const double *>(data)[columnStarts[0]] : 0.0;
        }
        return element;
    }
    switch (mxGetClassID(input)) {
    case mxDOUBLE_CLASS:
        element.isFloating = true;
        element.floatingValue = static_cast<const double *>(data)[0];
        break;
    case mxSINGLE_CLASS:
        element.isFloating = true;
        element.floatingValue = static_cast<const float *>(data)[0];
        break;
    case mxLOGICAL_CLASS:
        element.magnitudeBits = static_cast<const mxLogical *>(data)[0] ? 1 : 0;
        break;
    case mxINT8_CLASS: {
        int64_t v = static_cast<const int8_t *>(data)[0];
        element.isNegative = v < 0;
        element.magnitudeBits = static_cast<uint64_t>(v);
        break;
    }
    case mxUINT8_CLASS:
        element.magnitudeBits = static_cast<const uint8_t *>(data)[0];
        break;
    case mxINT16_CLASS: {
        int64_t v = static_cast<const int16_t *>(data)[0];
        element.isNegative = v < 0;
        element.magnitudeBits = static_cast<uint64_t>(v);
        break;
    }
    case mxUINT16_CLASS:
        element.magnitudeBits = static_cast<const uint16_t *>(data)[0];
        break;
    case mxINT32_CLASS: {
        int64_t v = static_cast<const int32_t *>(data)[0];
        element.isNegative = v < 0;
        element.magnitudeBits = static_cast<uint64_t>(v);
        break;
    }
    case mxUINT32_CLASS:
        element.magnitudeBits = static_cast<const uint32_t *>(data)[0];
        break;
    case mxINT64_CLASS: {
        int64_t v = static_cast<const int64_t *>(data)[0];
        element.isNegative = v < 0;
        element.magnitudeBits = static_cast<uint64_t>(v);
        break;
    }
    case mxUINT64_CLASS:
        element.magnitudeBits = static_cast<const uint64_t *>(data)[0];
        break;
    default:
        break;
    }
    return element;
}

}  // namespace

uint64_t ReadHandleInput(const mxArray *input, const char *command, const char *inputName)
{
    CheckNumericScalarSource(input, command, inputName);
    ElementZero element = ReadElementZero(input);
    if (element.isFloating) {
        return HandleFromDouble(element.floatingValue);
    }
    // A negative integer is no handle; it saturates to 0 as a negative double does.
    return element.isNegative ? 0 : element.magnitudeBits;
}

void *ReadDriverHandle(const mxArray *input, const char *command, const char *inputName)
{
    return DriverHandleFromValue(ReadHandleInput(input, command, inputName));
}

int64_t ReadIntegerInput(const mxArray *input, const char *command, const char *inputName)
{
    CheckNumericScalarSource(input, command, inputName);
    ElementZero element = ReadElementZero(input);
    if (element.isFloating) {
        return IntegerFromDouble(element.floatingValue);
    }
    if (!element.isNegative && element.magnitudeBits > static_cast<uint64_t>(INT64_MAX)) {
        return INT64_MAX;
    }
    return static_cast<int64_t>(element.magnitudeBits);
}

int64_t ReadListIndexInput(const mxArray *input, const char *command)
{
    CheckNumericScalarSource(input, command, "index");
    if (mxIsLogical(input) || mxIsSparse(input) || mxGetNumberOfElements(input) != 1) {
        RaiseBadArgument(command, "the index must be a whole number from 0");
    }
    ElementZero element = ReadElementZero(input);
    if (element.isFloating) {
        double value = element.floatingValue;
        if (!(value >= 0.0) || std::isinf(value) || value != std::trunc(value)) {
            RaiseBadArgument(command, "the index must be a whole number from 0");
        }
        return IntegerFromDouble(value);
    }
    if (element.isNegative) {
        RaiseBadArgument(command, "the index must be a whole number from 0");
    }
    return element.magnitudeBits > static_cast<uint64_t>(INT64_MAX)
               ? INT64_MAX
               : static_cast<int64_t>(element.magnitudeBits);
}
