// The host's plug-in interface: MATLAB's published MEX/MX API, or Octave's implementation of it.
// Both hosts provide mex.h; nothing else of the host is used.
#pragma once

#include "mex.h"

#include <cstdint>
#include <type_traits>

// One character of a host char array as the host stores it. The Windows build compiles against
// Octave's header, which declares mxChar as an 8-bit char, but runs in MATLAB, whose characters
// are 16-bit code units; code that reads characters itself takes their width from here.
#ifdef FTBRIDGE_HOST_CHAR16
using HostChar = uint16_t;
#else
using HostChar = std::make_unsigned_t<mxChar>;
#endif
