// The USB 2 link's receive queue: emptying it before a register read's attempt, and emptying it
// and waiting until it stays empty before an acquisition, so that bytes an earlier exchange left
// behind never come back as data; then the acquisitions' wait for their raw words and the read
// that takes them. Its own source, so that a plug-in which never reads a register (hipblock)
// carries the queue rules without the register read.
#include "receive_queue.h"

#include "host.h"
#include "host_interrupt.h"
#include "os_wait.h"
#include "transfer_report.h"

namespace {

// A backlog larger than this is drained in pieces of at most this size.
constexpr uint32_t kDrainBufferSize = 4096;

// Reads and discards `count` bytes that the queue reported. Each piece asks for no more than is
// still reported waiting and no more than the buffer holds. Returns the status of a failed read,
// else 0. A read that delivers nothing ends the drain, so a driver that reported bytes it then
// cannot hand over does not hold the read in an endless loop.
uint32_t DrainReceiveQueue(FT_HANDLE ftHandle, uint32_t count)
{
    uint8_t scratch[kDrainBufferSize];
    uint32_t remaining = count;
    while (remaining > 0) {
        uint32_t piece = remaining < kDrainBufferSize ? remaining : kDrainBufferSize;
        uint32_t delivered = 0;
        uint32_t ftStatus = FT_Read(ftHandle, scratch, piece, &delivered);
        if (ftStatus != FT2_OK) {
            return ftStatus;
        }
        if (delivered == 0) {
            break;
        }
        remaining -= delivered < piece ? delivered : piece;
    }
    return FT2_OK;
}

}  // namespace

uint32_t ClearReceiveQueue(FT_HANDLE ftHandle)
{
    uint32_t queued = 0;
    uint32_t ftStatus = FT_GetQueueStatus(ftHandle, &queued);
    if (ftStatus != FT2_OK) {
        mexPrintf("      ====== Error  at FT_GetQueueStatus ======\n");
        mexPrintf("      ftStatus = %d", static_cast<int>(ftStatus));
        return ftStatus;
    }
    if (queued == 0) {
        return FT2_OK;
    }
    mexPrintf("\t Bytes in buffer : %d\n", static_cast<int>(queued));
    mexPrintf("\t Clearing Buffer...\n");
    return DrainReceiveQueue(ftHandle, queued);
}

uint32_t SettleReceiveQueue(FT_HANDLE ftHandle, uint32_t *lateBytes)
{
    // Bytes that arrive while the thread sleeps stay queued, so one check at the end of the
    // quiet window sees every byte that came in it: more checks would only see them sooner.
    *lateBytes = 0;
    uint32_t ftStatus = ClearReceiveQueue(ftHandle);
    for (uint32_t waited = 0; ftStatus == FT2_OK; waited += kQuietWindowMilliseconds) {
        if (waited >= kSettleLimitMilliseconds) {
            return kStatusQueueNotQuiet;
        }
        OsSleepMilliseconds(kQuietWindowMilliseconds);
        if (HostInterruptPending()) {
            return kStatusInterrupted;
        }
        uint32_t queued = 0;
        ftStatus = FT_GetQueueStatus(ftHandle, &queued);
        if (ftStatus != FT2_OK || queued == 0) {
            break;
        }
        *lateBytes += queued;
        ftStatus = DrainReceiveQueue(ftHandle, queued);
    }
    return ftStatus;
}

bool ReceiveQueueEmptied(FT_HANDLE ftHandle, const char *command)
{
    uint32_t lateBytes = 0;
    uint32_t ftStatus = SettleReceiveQueue(ftHandle, &lateBytes);
    if (lateBytes != 0) {
        mexPrintf("   ---- %s: %u more bytes were still arriving and were discarded! ----\n",
                  command, static_cast<unsigned>(lateBytes));
    }
    if (ftStatus == kStatusInterrupted) {
        ReportInterrupted(command);
    } else if (ftStatus == kStatusQueueNotQuiet) {
        mexPrintf("   ---- %s: bytes kept arriving for %u ms; nothing was sent! ----\n", command,
                  static_cast<unsigned>(kSettleLimitMilliseconds));
    } else if (ftStatus != FT2_OK) {
        mexPrintf("   ---- %s: the receive queue could not be emptied (ftStatus %d); nothing was "
                  "sent! ----\n",
                  command, static_cast<int>(ftStatus));
    }
    return ftStatus == FT2_OK;
}

uint32_t WaitForQueuedBytes(FT_HANDLE ftHandle, uint32_t bytesAwaited, uint32_t maxPolls,
                            uint32_t *BytesAvailable)
{
    constexpr uint32_t kPollSleepMilliseconds = 1;
    for (uint32_t poll = 0; poll < maxPolls; ++poll) {
        OsSleepMilliseconds(kPollSleepMilliseconds);
        if (HostInterruptPending()) {
            return kStatusInterrupted;
        }
        uint32_t ftStatus = FT_GetQueueStatus(ftHandle, BytesAvailable);
        if (ftStatus != FT2_OK) {
            return ftStatus;
        }
        if (*BytesAvailable >= bytesAwaited) {
            return FT2_OK;
        }
    }
    return kStatusQueueWaitExpired;
}

uint32_t ReadRawWords(FT_HANDLE ftHandle, uint16_t *words, uint32_t wordCount,
                      uint32_t *bytesDelivered)
{
    *bytesDelivered = 0;
    uint32_t ftStatus = FT_Read(ftHandle, words, wordCount * 2, bytesDelivered);
    // The bytes are read back through a byte pointer, and each word overwrites exactly its own
    // two bytes, so the decode works in place on any host.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(words);
    for (uint32_t i = 0; i < wordCount; ++i) {
        words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return ftStatus;
}
