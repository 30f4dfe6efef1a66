// Whether the user has asked the host to stop (Ctrl-C) while a command waits. A plug-in runs on
// the host's own thread, so the host cannot stop it: a long wait asks between its polls and
// ends itself. The interrupt is left pending, so the host still stops the user's script once
// the command has returned.
#pragma once

#include <cstdint>

// The status a link or command wait reports when it ended for a pending interrupt; beyond every
// driver status of either family.
constexpr uint32_t kStatusInterrupted = 256;

// True while an interrupt is pending. Octave: its pending-interrupt count; MATLAB: libut's
// utIsInterruptPending; any other build: never.
bool HostInterruptPending();
