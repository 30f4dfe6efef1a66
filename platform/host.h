// The host's plug-in interface: MATLAB's published MEX/MX API, or Octave's implementation of it.
// Both hosts provide mex.h; nothing else of the host is used.
#pragma once

#include "mex.h"
