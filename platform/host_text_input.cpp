// The text input of the open commands; see host_text_input.h. Kept apart from the numeric reads
// so a test host that fakes only the text calls can link it.
#include "host_text_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

char *ReadTextInput(const mxArray *input)
{
    if (!mxIsChar(input)) {
        mexErrMsgIdAndTxt("MATLAB:revord:inputNotString", "Input must be a string.");
    }
    if (mxGetM(input) != 1) {
        mexErrMsgIdAndTxt("MATLAB:revord:inputNotVector", "Input must be a row vector.");
    }
    // A zero character would end the converted text early, and the text cut there could match
    // a Description the input does not hold; no faithful zero-terminated text exists for it.
    const HostChar *characters = static_cast<const HostChar *>(mxGetData(input));
    const size_t count = mxGetNumberOfElements(input);
    for (size_t i = 0; i < count; ++i) {
        if (characters[i] == 0) {
            mexErrMsgIdAndTxt("MATLAB:revord:conversionFailed",
                              "Could not convert input to string.");
        }
    }
    char *text = mxArrayToString(input);
    if (text == nullptr) {
        mexErrMsgIdAndTxt("MATLAB:revord:conversionFailed", "Could not convert input to string.");
    }
    return text;
}

namespace {

[[noreturn]] void RaiseBadSerial(const char *command, const char *problem)
{
    char message[160];
    std::snprintf(message, sizeof message, "%s: the serial number %s.", command, problem);
    mexErrMsgIdAndTxt("ftbridge:badArgument", message);
    std::abort();
}

}  // namespace

void ReadSerialInput(const mxArray *input, const char *command,
                     char (&serial)[kSerialNumberBytes + 1])
{
    serial[0] = '\0';
    const size_t count = input != nullptr && mxIsChar(input) ? mxGetNumberOfElements(input) : 0;
    if (input == nullptr || !mxIsChar(input) || (count > 0 && mxGetM(input) != 1)) {
        RaiseBadSerial(command, "must be a character row");
    }
    if (count == 0) {
        return;
    }
    const HostChar *characters = static_cast<const HostChar *>(mxGetData(input));
    for (size_t i = 0; i < count; ++i) {
        if (characters[i] == 0) {
            RaiseBadSerial(command, "must hold no zero character");
        }
    }
    char *text = mxArrayToString(input);
    if (text == nullptr) {
        RaiseBadSerial(command, "could not be converted to text");
    }
    const size_t bytes = std::strlen(text);
    if (bytes > kSerialNumberBytes) {
        mxFree(text);
        RaiseBadSerial(command, "has more bytes than a device record holds (16)");
    }
    std::memcpy(serial, text, bytes + 1);
    mxFree(text);
}
