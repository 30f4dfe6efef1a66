// hipfifo: arms one acquisition over an open USB 2 bridge and returns the FIFO entries the device
// then sends, as four rows of 16-bit words.
//
// [ok, w0, w1, w2, w3] = hipfifo(handle, setup, count)
//
// The set-up registers go out as ASCII write lines through the link (start code last). The device
// answers the start code with raw 8-byte entries, which the link collects with one read once the
// driver's receive queue holds them all. The receive queue is emptied first, with the register
// read's drain and its console lines: bytes left over from an earlier exchange (an overfilled or
// timed-out acquisition) would otherwise count toward the total and come back as new entries.
// A read that delivers fewer bytes than asked, whatever its status, gives ok 0. Ctrl-C ends the
// wait.
#include <cstdint>
#include <cstring>

#include "acquisition.h"
#include "acquisition_setup.h"
#include "conversions.h"
#include "d2xx_api.h"
#include "device_registers.h"
#include "host.h"
#include "host_input.h"
#include "host_interrupt.h"
#include "host_output.h"
#include "transfer_report.h"
#include "usb2_link.h"

namespace {

constexpr uint32_t kReceiveWords = 32767;
// 8,191 whole entries fit the 65,534-byte buffer.
constexpr uint32_t kMaxEntries = (kReceiveWords * 2) / kEntryBytes;

constexpr uint32_t kQueuePolls = 500;

// Empties the receive queue, arms the acquisition and reads the entries into rxBuf; true once
// they are in the rows, each of whose elements it then wrote.
bool Acquire(FT_HANDLE ftHandle, uint32_t setupValue, uint32_t entryCount, uint16_t *rxBuf,
             double *rows[4])
{
    if (!ReceiveQueueEmptied(ftHandle, "hipfifo")) {
        return false;
    }
    const uint32_t setupStatus =
        WriteSetupRegisters(ftHandle, WriteRegAscii, kSetupFull, setupValue, Low16(entryCount));

    // A failed set-up, a failed poll and a wait that used all its polls are all reported as a
    // time-out.
    uint32_t BytesAvailable = 0;
    const uint32_t bytesAwaited = entryCount * kEntryBytes;
    bool ready = setupStatus == FT2_OK;
    if (ready && bytesAwaited != 0) {
        const uint32_t waitStatus =
            WaitForQueuedBytes(ftHandle, bytesAwaited, kQueuePolls, &BytesAvailable);
        if (waitStatus == kStatusInterrupted) {
            ReportInterrupted("hipfifo");
            return false;
        }
        ready = waitStatus == FT2_OK;
    }
    if (!ready) {
        mexPrintf("\t Timeout during hipfifo.\n");
        mexPrintf("\t BytesAvailable = %d\n", static_cast<int>(BytesAvailable));
        return false;
    }

    uint32_t bytesDelivered = 0;
    const uint32_t readStatus =
        ReadRawWords(ftHandle, rxBuf, entryCount * kWordsPerEntry, &bytesDelivered);
    if (!BulkReadComplete("hipfifo", bytesDelivered, bytesAwaited) || readStatus != FT2_OK) {
        return false;
    }
    SpreadEntries(rxBuf, entryCount, rows);
    return true;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    // Words a short read does not reach keep this pattern: zeros, with 0xFFFF as the first word,
    // so a first entry that never arrived stands out.
    uint16_t rxBuf[kReceiveWords];
    std::memset(rxBuf, 0, sizeof rxBuf);
    rxBuf[0] = 0xFFFF;

    if (nrhs != 3) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "3 input arguments required.");
    }
    if (nlhs != 5) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumOutputs", "5 output arguments required.");
    }

    const FT_HANDLE ftHandle = ReadDriverHandle(prhs[0], "hipfifo", "handle");
    const uint32_t setupValue = Low32(ReadIntegerInput(prhs[1], "hipfifo", "setup"));
    const int64_t requestedCount = ReadIntegerInput(prhs[2], "hipfifo", "count");

    double *ok = CreateDoubleRow(&plhs[0], 1);

    // A count the buffer cannot hold is refused before anything is sent: the device would be
    // armed for entries that could never be read. Empty rows, since no length was served.
    double *rows[4];
    if (!EntryCountInRange(requestedCount, kMaxEntries)) {
        CreateDoubleRows(plhs + 1, 4, 0, rows);
        mexPrintf("\t hipfifo: a count of %lld entries is refused; 0 to %lld fit the receive "
                  "buffer. Nothing was sent.\n",
                  static_cast<long long>(requestedCount), static_cast<long long>(kMaxEntries));
        ok[0] = 0;
        return;
    }
    const uint32_t entryCount = Low32(requestedCount);

    // A failure clears the rows.
    CreateUninitDoubleRows(plhs + 1, 4, entryCount, rows);

    ok[0] = 0;
    if (Acquire(ftHandle, setupValue, entryCount, rxBuf, rows)) {
        ok[0] = 1;
    } else {
        ZeroDoubleRows(rows, 4, entryCount);
    }
}
