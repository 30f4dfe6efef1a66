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
    char *text = mxArrayToString(input);
    if (text == nullptr) {
        mexErrMsgIdAndTxt("MATLAB:revord:conversionFailed", "Could not convert input to string.");
    }
    return text;
}
