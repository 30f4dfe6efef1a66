// The shared console lines of transfer_report.h.
#include "transfer_report.h"

#include "host.h"

bool BulkReadComplete(const char *command, uint32_t delivered, uint32_t asked)
{
    // Reaching or passing the request counts as complete, so asking for 0 bytes succeeds silently.
    // 60 of 100 prints the line and returns false.
    if (delivered >= asked) {
        return true;
    }
    mexPrintf("   ---- %s: only %u of %u bytes arrived! ----\n", command,
              static_cast<unsigned>(delivered), static_cast<unsigned>(asked));
    return false;
}

void ReportInterrupted(const char *command)
{
    mexPrintf("   ---- %s: interrupted by the user (Ctrl-C)! ----\n", command);
}
