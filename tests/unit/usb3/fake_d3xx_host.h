// A scripted stand-in for the D3XX calls, the host's console print, memory and pending-interrupt
// query, and the operating-system wait, linked into the link's tests in place of the driver, the
// host, platform/host_interrupt.cpp and platform/os_wait.cpp.
// Each driver call takes the next step of the script (which must name that call), does what the
// step says and is logged; a call with no step left is a test failure and gets status 17, never a
// silent success.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "d3xx_api.h"

namespace fake {

struct Step {
    Step(const char *call, uint32_t callStatus = FT3_OK, std::vector<uint8_t> delivered = {},
         int64_t reported = -1, uint32_t times = 1)
        : fn(call), status(callStatus), bytes(std::move(delivered)), transferred(reported),
          repeat(times)
    {
    }
    std::string fn;              // the call this step answers
    uint32_t status;             // what the call returns
    std::vector<uint8_t> bytes;  // FT_ReadPipe: delivered into the caller's buffer (at most length)
    int64_t transferred;         // count reported through the pointer; -1 = the bytes delivered
    uint32_t repeat;             // the step answers this many consecutive calls
};

struct Call {
    std::string fn;
    FT_HANDLE handle = nullptr;
    uint8_t pipe = 0;
    uint32_t length = 0;
    std::vector<uint8_t> out;  // FT_WritePipe: the bytes handed over
    OVERLAPPED *overlapped = nullptr;
    bool overlappedWasZero = false;  // FT_InitializeOverlapped: the record arrived all zero
    int32_t wait = -1;               // FT_GetOverlappedResult: the wait flag
    uint64_t microseconds = 0;       // OsWaitMicroseconds
};

// Clears the script, the call log and the console text.
void Reset();
void Script(const std::vector<Step> &steps);
const std::vector<Call> &Calls();
// The calls' names in order, for checking the sequence at a glance.
std::vector<std::string> CallNames();
const std::string &Console();
// Steps the code under test never asked for.
size_t StepsLeft();

// What the host's pending-interrupt query answers (false after Reset).
void SetInterruptPending(bool pending);
// A pause in every FT_GetOverlappedResult that answers "not complete", so that a wait bounded in
// time makes a bounded number of calls (0 after Reset).
void SetIncompletePauseMicroseconds(uint32_t microseconds);
// Blocks from mxCalloc not yet given back with mxFree, and those among them made persistent.
size_t HostBlocksHeld();
size_t PersistentBlocks();

std::vector<uint8_t> Words(const std::vector<uint16_t> &words);

}  // namespace fake
