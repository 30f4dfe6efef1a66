// Reading numeric host inputs. Every command reads element 0 of each numeric input; these helpers
// make that read safe for whatever the user passes:
//   - an input with no elements raises "<command>:emptyInput" naming the input, before any
//     driver call, instead of reading an element the host never delivered;
//   - a complex input raises "<command>:complexInput", and a non-numeric one (text, cell,
//     struct...) raises "<command>:notNumeric";
//   - double, single, logical and every integer class are read by their value, exactly: a uint64
//     handle keeps all 64 bits; a sparse input by the value of its element 0. Doubles follow the
//     rules of conversions.h; integer values beyond the target range saturate the same way.
#pragma once

#include <cstdint>

#include "host.h"

uint64_t ReadHandleInput(const mxArray *input, const char *command, const char *inputName);
// The same handle as the opaque pointer both driver libraries take (FT_HANDLE).
void *ReadDriverHandle(const mxArray *input, const char *command, const char *inputName);
int64_t ReadIntegerInput(const mxArray *input, const char *command, const char *inputName);
// A driver list index, which selects hardware and so is never rounded into one: after the checks
// above, anything but a real, non-sparse numeric scalar holding a whole number from 0 (NaN, a
// fraction, a negative or infinite value, a logical, [1 0]) raises "ftbridge:badArgument", the
// identifier the bridge objects give the same refusal. Whole numbers beyond the signed 64-bit
// range saturate (no list is that long).
int64_t ReadListIndexInput(const mxArray *input, const char *command);
