// A small host for the fuzzers, in place of Octave: numeric and text arrays, the console (formats
// are rendered and dropped), host memory, errors (thrown, as the host leaves the command), the
// input prompt (answered from the fuzzer input) and persistence. Everything a command takes from
// the host is reclaimed by ReclaimHostMemory after the call, as the host does when a call ends;
// persistent blocks too, as the end of the process would.
#pragma once

#include <cstddef>
#include <vector>

#include "host.h"

namespace fuzz {

struct HostError {};

mxArray *DoubleScalar(double value);
mxArray *Text(const char *text);
void ReclaimHostMemory();

// Checks on a command's outputs: abort() (a fuzzer failure) when they do not hold.
void ExpectRow(const mxArray *row, size_t columns, bool mayHoldData);
void ExpectOk(const mxArray *ok);  // 1 x 1 holding 0 or 1
double Value(const mxArray *scalar);
bool IsText(const mxArray *array, const char *text);

}  // namespace fuzz
