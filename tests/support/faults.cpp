// The fault reporting of faults.h.
#include "faults.h"

#include <cstdio>
#include <cstdlib>

namespace support {
namespace {

void AbortOnFault(const std::string &message)
{
    std::fprintf(stderr, "test fake: %s\n", message.c_str());
    std::abort();
}

// Never null: it starts as AbortOnFault and SetFaultHandler turns a null into that again, so
// ReportFault can call it without a check.
FaultHandler handler = AbortOnFault;

}  // namespace

void SetFaultHandler(FaultHandler newHandler)
{
    handler = newHandler != nullptr ? newHandler : AbortOnFault;
}

void ReportFault(const std::string &message) { handler(message); }

}  // namespace support
