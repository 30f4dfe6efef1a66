// The USB 2 register link: one register read or write over an open D2XX handle as 9-byte ASCII
// lines. The device answers a read line with four hexadecimal digits and a carriage return and
// never answers a write line. A read treats the whole receive queue as its own: whatever is
// waiting when an attempt starts (a late reply, FIFO entries after a time-out) is discarded.
// Nothing here sleeps: sends, polls and attempts follow one another at once.
#include "usb2_link.h"

#include "host.h"

namespace {

constexpr int kAttempts = 10;
constexpr int kSendsPerAttempt = 10;
constexpr int kPollsPerSend = 10000;
constexpr uint32_t kReplyLength = 5;
constexpr uint8_t kCarriageReturn = 0x0D;

enum AttemptResult { kAttemptValue, kAttemptFailed, kAttemptShortWrite };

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
// reply's length (more may be queued: it is left for the next drain). *delivered is the number of
// bytes that read delivered, 0 when no reply came. Returns kStatusShortWrite when the driver took
// the line only in part (the device holds a broken line, so the read ends there), else 0.
uint32_t SendAndReceive(FT_HANDLE ftHandle, uint8_t line[kAsciiLineLength],
                        uint8_t reply[kReplyLength], uint32_t *delivered)
{
    *delivered = 0;
    for (int send = 0; send < kSendsPerAttempt; ++send) {
        uint32_t ftStatus = WriteAsciiLine(ftHandle, line);
        if (ftStatus == kStatusShortWrite) {
            return ftStatus;
        }
        if (ftStatus != FT2_OK) {
            continue;
        }
        if (!WaitForReply(ftHandle)) {
            continue;
        }
        // The reply is judged by what arrived, not by the read's status.
        FT_Read(ftHandle, reply, kReplyLength, delivered);
        return FT2_OK;
    }
    return FT2_OK;
}

AttemptResult RunAttempt(FT_HANDLE ftHandle, uint8_t line[kAsciiLineLength], uint32_t *value)
{
    if (ClearReceiveQueue(ftHandle) != FT2_OK) {
        return kAttemptFailed;
    }

    uint8_t reply[kReplyLength] = {0, 0, 0, 0, 0};
    uint32_t delivered = 0;
    if (SendAndReceive(ftHandle, line, reply, &delivered) == kStatusShortWrite) {
        return kAttemptShortWrite;
    }
    if (delivered != kReplyLength || reply[4] != kCarriageReturn) {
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

uint32_t ReadRegAscii(FT_HANDLE ftHandle, int32_t address, uint32_t *value)
{
    uint8_t line[kAsciiLineLength];
    BuildReadLine(address, line);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        AttemptResult result = RunAttempt(ftHandle, line, value);
        if (result == kAttemptValue) {
            return 0;
        }
        if (result == kAttemptShortWrite) {
            *value = 0;
            return kStatusShortWrite;
        }
    }
    *value = 0;
    return kStatusNoValidReply;
}

uint32_t WriteRegAscii(FT_HANDLE ftHandle, uint16_t address, uint16_t data)
{
    uint8_t line[kAsciiLineLength];
    BuildWriteLine(address, data, line);
    return WriteAsciiLine(ftHandle, line);
}
