// Reading the text inputs of the open commands: a device Description (supopen, hipopen) and the
// serial number an open by index must find (supopenindex, hipopenindex, and the handle checks).
#pragma once

#include <cstddef>

#include "host.h"

// The text input as a new zero-terminated string (release it with mxFree).
// Raises "MATLAB:revord:inputNotString" for anything but a character array,
// "MATLAB:revord:inputNotVector" unless it has exactly one row, and
// "MATLAB:revord:conversionFailed" when it holds a zero character (the text would end there) or
// the host cannot convert it.
char *ReadTextInput(const mxArray *input);

// The longest serial number a device record holds (both families' field is 16 bytes).
constexpr size_t kSerialNumberBytes = 16;

// A serial number input into serial (zero-terminated, at most kSerialNumberBytes bytes; an empty
// character array is the empty serial number of a record that has none). It must match a record
// byte for byte, so anything that could not is refused with "ftbridge:badArgument" naming
// command: not a character row, a zero character, more bytes than the field holds.
void ReadSerialInput(const mxArray *input, const char *command,
                     char (&serial)[kSerialNumberBytes + 1]);
