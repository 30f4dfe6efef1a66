// The console lines both families print when a bulk read ends in a way its status alone does not
// show: fewer bytes than asked, or a wait ended by the user. One text per event, whichever
// command and family it happens in.
#pragma once

#include <cstdint>

// True when the read delivered every byte asked for. Otherwise prints
// "   ---- <command>: only <delivered> of <asked> bytes arrived! ----" and returns false: data
// that did not arrive must never come back as data.
bool BulkReadComplete(const char *command, uint32_t delivered, uint32_t asked);

// "   ---- <command>: interrupted by the user (Ctrl-C)! ----"
void ReportInterrupted(const char *command);
