// The host's pending-interrupt query; see host_interrupt.h. The build names the host
// (FTBRIDGE_HOST_OCTAVE or FTBRIDGE_HOST_MATLAB); without either the query always says no.
#include "host_interrupt.h"

#if defined(FTBRIDGE_HOST_OCTAVE)
#include <csignal>

#include "quit.h"

// Octave's signal handler counts a Ctrl-C here; the interpreter acts on it once control comes
// back to it.
bool HostInterruptPending() { return octave_interrupt_state > 0; }

#elif defined(FTBRIDGE_HOST_MATLAB)

// Exported by MATLAB's libut; undocumented but stable across releases, and the only way a MEX
// function can see a pending Ctrl-C.
extern "C" bool utIsInterruptPending(void);

bool HostInterruptPending() { return utIsInterruptPending(); }

#else

bool HostInterruptPending() { return false; }

#endif
