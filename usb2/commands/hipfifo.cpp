// hipfifo: arms one acquisition over an open USB 2 bridge and returns the FIFO entries the device
// then sends, as four rows of 16-bit words.
//
// [ok, row1, row2, row3, row4] = hipfifo(handle, setup, count)
//
// The set-up registers go out as ASCII write lines through the link (start code last). The device
// answers the start code with raw 8-byte entries, which are collected with one read once the
// driver's receive queue holds them all. The receive queue is emptied first, with the register
// read's drain and its console lines: bytes left over from an earlier exchange (an overfilled or
// timed-out acquisition) would otherwise count toward the total and come back as new entries.
// A read that delivers fewer bytes than asked, whatever its status, gives ok 0. Ctrl-C ends the
// wait.
#include <cstdint>
#include <cstring>

#include "conversions.h"
#include "d2xx_api.h"
#include "device_registers.h"
#include "host.h"
#include "host_input.h"
#include "host_interrupt.h"
#include "os_wait.h"
#include "transfer_report.h"
#include "usb2_link.h"

namespace {

constexpr uint32_t kReceiveWords = 32767;
// 8,191 whole entries fit the 65,534-byte buffer.
constexpr int64_t kMaxEntries = (kReceiveWords * 2) / kEntryBytes;

constexpr uint32_t kQueuePolls = 500;
constexpr uint32_t kPollSleepMilliseconds = 1;

// The four set-up writes in the device's order; the first failed write ends the block, so the
// start code is never sent after an incomplete set-up.
uint32_t WriteSetupBlock(FT_HANDLE ftHandle, uint32_t setupValue, uint16_t entryCount)
{
    uint32_t ftStatus = WriteRegAscii(ftHandle, kRegisterSetupLow, static_cast<uint16_t>(setupValue));
    if (ftStatus == FT2_OK) {
        ftStatus = WriteRegAscii(ftHandle, kRegisterSetupHigh, static_cast<uint16_t>(setupValue >> 16));
    }
    if (ftStatus == FT2_OK) {
        ftStatus = WriteRegAscii(ftHandle, kRegisterEntryCount, entryCount);
    }
    if (ftStatus == FT2_OK) {
        ftStatus = WriteRegAscii(ftHandle, kRegisterStart, kStartCode);
    }
    return ftStatus;
}

enum QueueWait { kQueueReady, kQueueTimedOut, kQueueInterrupted };

// kQueueReady once a poll reports at least bytesAwaited queued; kQueueTimedOut on a failed poll
// or after the last poll; kQueueInterrupted when the host has an interrupt pending.
// *BytesAvailable keeps the latest count for the time-out report.
QueueWait WaitForQueuedBytes(FT_HANDLE ftHandle, uint32_t bytesAwaited, uint32_t *BytesAvailable)
{
    for (uint32_t poll = 0; poll < kQueuePolls; ++poll) {
        OsSleepMilliseconds(kPollSleepMilliseconds);
        if (HostInterruptPending()) {
            return kQueueInterrupted;
        }
        if (FT_GetQueueStatus(ftHandle, BytesAvailable) != FT2_OK) {
            return kQueueTimedOut;
        }
        if (*BytesAvailable >= bytesAwaited) {
            return kQueueReady;
        }
    }
    return kQueueTimedOut;
}

uint16_t LittleEndianWord(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    // Bytes a short read does not reach keep this pattern: zeros, with 0xFFFF as the first word,
    // so a first entry that never arrived stands out.
    uint8_t rxBuf[kReceiveWords * 2];
    std::memset(rxBuf, 0, sizeof rxBuf);
    rxBuf[0] = 0xFF;
    rxBuf[1] = 0xFF;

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
    if (requestedCount < 0 || requestedCount > kMaxEntries) {
        CreateDoubleRows(plhs + 1, 4, 0, rows);
        mexPrintf("\t hipfifo: a count of %lld entries is refused; 0 to %lld fit the receive "
                  "buffer. Nothing was sent.\n",
                  static_cast<long long>(requestedCount), static_cast<long long>(kMaxEntries));
        ok[0] = 0;
        return;
    }
    const uint32_t entryCount = Low32(requestedCount);

    CreateDoubleRows(plhs + 1, 4, entryCount, rows);

    ok[0] = 0;
    if (!ReceiveQueueEmptied(ftHandle, "hipfifo")) {
        return;
    }
    const uint32_t ftStatus = WriteSetupBlock(ftHandle, setupValue, Low16(requestedCount));

    uint32_t BytesAvailable = 0;
    const uint32_t bytesAwaited = entryCount * kEntryBytes;
    QueueWait wait = ftStatus == FT2_OK ? kQueueReady : kQueueTimedOut;
    if (wait == kQueueReady && bytesAwaited != 0) {
        wait = WaitForQueuedBytes(ftHandle, bytesAwaited, &BytesAvailable);
    }
    if (wait == kQueueInterrupted) {
        ReportInterrupted("hipfifo");
        return;
    }
    if (wait != kQueueReady) {
        mexPrintf("\t Timeout during hipfifo.\n");
        mexPrintf("\t BytesAvailable = %d\n", static_cast<int>(BytesAvailable));
        return;
    }

    uint32_t bytesDelivered = 0;
    const uint32_t readStatus = FT_Read(ftHandle, rxBuf, bytesAwaited, &bytesDelivered);
    if (!BulkReadComplete("hipfifo", bytesDelivered, bytesAwaited) || readStatus != FT2_OK) {
        return;
    }

    ok[0] = 1;
    for (uint32_t entry = 0; entry < entryCount; ++entry) {
        const uint8_t *entryBytes = rxBuf + entry * kEntryBytes;
        for (int word = 0; word < 4; ++word) {
            rows[word][entry] = LittleEndianWord(entryBytes + 2 * word);
        }
    }
}
