// A small host for the fuzzers, in place of Octave: numeric, text and struct arrays, the console (formats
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
// The host's own error when the arrays a call makes exhaust its memory; it ends the call as
// MATLAB's array calls do in a plug-in, and is no fault of the command.
struct HostOutOfMemory {};

mxArray *DoubleScalar(double value);
mxArray *Text(const char *text);
void ReclaimHostMemory();

// Checks on a command's outputs: abort() (a fuzzer failure) when they do not hold.
void ExpectRow(const mxArray *row, size_t columns, bool mayHoldData);
void ExpectOk(const mxArray *ok);  // 1 x 1 holding 0 or 1
double Value(const mxArray *scalar);
bool IsText(const mxArray *array, const char *text);
// A list command's list: a 1 x n struct array, n 0 unless ok, whose element k has Index k, a
// serial number of at most 16 and a Description of at most descriptionBytes characters, and a
// logical IsOpen.
void ExpectDeviceList(const mxArray *list, size_t descriptionBytes, bool ok);

}  // namespace fuzz
