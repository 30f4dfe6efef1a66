// The USB 2 register link: one register read or write over an open D2XX handle as 9-byte ASCII
// lines. The device answers a read line with four hexadecimal digits and a carriage return and
// never answers a write line. A read treats the whole receive queue as its own: whatever is
// waiting when an attempt starts (a late reply, FIFO entries after a time-out) is discarded.
// Nothing here sleeps: sends, polls and attempts follow one another at once.
#include "usb2_link.h"

#include "host.h"
#include "host_interrupt.h"
#include "os_wait.h"
#include "transfer_report.h"

namespace {

constexpr int kAttempts = 10;
constexpr int kSendsPerAttempt = 10;
constexpr int kPollsPerSend = 10000;
constexpr uint32_t kReplyLength = 5;
constexpr uint8_t kCarriageReturn = 0x0D;

// A backlog larger than this is drained in pieces of at most this size.
constexpr uint32_t kDrainBufferSize = 4096;

enum AttemptResult { kAttemptValue, kAttemptFailed };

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

// Polls the queue count without pause until it reports a whole reply. True when a poll returned
// 0 with at least the reply's length waiting; false when a poll failed or the polls ran out.
bool WaitForReply(FT_HANDLE ftHandle)
{
    for (int poll = 0; poll < kPollsPerSend; ++poll) {
        uint32_t BytesAvailable = 0;
        if (FT_GetQueueStatus(ftHandle, &BytesAvailable) != FT2_OK) {
            return false;
        }
        if (BytesAvailable >= kReplyLength) {
            return true;
        }
    }
    return false;
}

// The value of one hexadecimal digit, or -1 for anything else (lower case included).
int HexDigitValue(uint8_t character)
{
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    return -1;
}

// Sends the line up to ten times until the queue holds a whole reply, then reads exactly the
// reply's length (more may be queued: it is left for the next drain). Returns the number of
// bytes that read delivered, 0 when no reply came.
uint32_t SendAndReceive(FT_HANDLE ftHandle, uint8_t line[kAsciiLineLength],
                        uint8_t reply[kReplyLength])
{
    for (int send = 0; send < kSendsPerAttempt; ++send) {
        uint32_t written = 0;
        if (FT_Write(ftHandle, line, kAsciiLineLength, &written) != FT2_OK) {
            continue;
        }
        if (!WaitForReply(ftHandle)) {
            continue;
        }
        // The reply is judged by what arrived, not by the read's status.
        uint32_t delivered = 0;
        FT_Read(ftHandle, reply, kReplyLength, &delivered);
        return delivered;
    }
    return 0;
}

AttemptResult RunAttempt(FT_HANDLE ftHandle, uint8_t line[kAsciiLineLength], uint32_t *value)
{
    if (ClearReceiveQueue(ftHandle) != FT2_OK) {
        return kAttemptFailed;
    }

    uint8_t reply[kReplyLength] = {0, 0, 0, 0, 0};
    if (SendAndReceive(ftHandle, line, reply) != kReplyLength || reply[4] != kCarriageReturn) {
        return kAttemptFailed;
    }
    uint32_t decoded = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        int digit = HexDigitValue(reply[i]);
        if (digit < 0) {
            mexPrintf("\t Error found in string");
            *value = 0;
            return kAttemptFailed;
        }
        decoded = decoded * 16 + static_cast<uint32_t>(digit);
    }
    *value = decoded;
    return kAttemptValue;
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
    constexpr uint32_t kQuietCheckMilliseconds = 3;
    *lateBytes = 0;
    uint32_t ftStatus = ClearReceiveQueue(ftHandle);
    for (uint32_t waited = 0; ftStatus == FT2_OK; waited += kQuietCheckMilliseconds) {
        if (waited >= kSettleLimitMilliseconds) {
            return kStatusQueueNotQuiet;
        }
        OsSleepMilliseconds(kQuietCheckMilliseconds);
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
        mexPrintf("   ---- %s: %u more bytes were still arriving and were discarded! ----\n", command,
                  static_cast<unsigned>(lateBytes));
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

uint32_t ReadRegAscii(FT_HANDLE ftHandle, int32_t address, uint32_t *value)
{
    uint8_t line[kAsciiLineLength];
    BuildReadLine(address, line);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (RunAttempt(ftHandle, line, value) == kAttemptValue) {
            return 0;
        }
    }
    *value = 0;
    return kStatusNoValidReply;
}

uint32_t WriteRegAscii(FT_HANDLE ftHandle, uint16_t address, uint16_t data)
{
    uint8_t line[kAsciiLineLength];
    BuildWriteLine(address, data, line);
    uint32_t written = 0;
    return FT_Write(ftHandle, line, kAsciiLineLength, &written);
}
