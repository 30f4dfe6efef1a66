// The text input of the open commands; see host_text_input.h. Kept apart from the numeric reads
// so a test host that fakes only the text calls can link it.
#include "host_text_input.h"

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
