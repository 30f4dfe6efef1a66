// Makes every fault a test fake reports (faults.h) a failure of the running test, which then goes
// on, as an EXPECT does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "faults.h"

namespace support {

inline void ReportFaultsAsTestFailures()
{
    SetFaultHandler([](const std::string &message) { ADD_FAILURE() << message; });
}

}  // namespace support
