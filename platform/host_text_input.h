// Reading the text input of the open commands (supopen, hipopen): a device Description.
#pragma once

#include "host.h"

// The text input as a new zero-terminated string (release it with mxFree).
// Raises "MATLAB:revord:inputNotString" for anything but a character array,
// "MATLAB:revord:inputNotVector" unless it has exactly one row, and
// "MATLAB:revord:conversionFailed" when it holds a zero character (the text would end there) or
// the host cannot convert it.
char *ReadTextInput(const mxArray *input);
