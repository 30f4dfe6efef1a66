// How the test fakes report a fault of the code under test that they can only see from inside (a
// driver call the script does not hold, host memory freed that the host never handed out): to a
// handler, by default a line on stderr and abort(), which is what a fuzzer counts as a failure.
// Test programs send them to the test framework instead (gtest_faults.h).
#pragma once

#include <string>

namespace support {

using FaultHandler = void (*)(const std::string &message);

void SetFaultHandler(FaultHandler handler);
void ReportFault(const std::string &message);

}  // namespace support
