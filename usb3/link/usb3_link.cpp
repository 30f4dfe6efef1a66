// The USB 3 link: register transactions (one 8-byte request frame on pipe 0x02, one 8-byte answer
// on pipe 0x82), the block request (12 bytes out, a 2-byte acknowledgement back) and FIFO block
// transfers. Frames are arrays of 16-bit words handed to the driver as bytes, which puts them on
// the wire little-endian on the little-endian hosts the bridges run on. Nothing is kept between
// calls and nothing is retried; the caller decides what a failure means. The console lines name
// supget whichever command carries the link, because scripts and users already match on them.
#include "usb3_link.h"

#include <chrono>
#include <cstring>

#include "host.h"
#include "host_interrupt.h"
#include "os_wait.h"
#include "pipe_calls.h"

namespace {

constexpr uint16_t kReadCommand = 0x0052;    // 'R'
constexpr uint16_t kWriteCommand = 0x0057;   // 'W'
constexpr uint16_t kStreamCommand = 0x0053;  // 'S'
constexpr uint16_t kFifoCommand = 0x0046;    // 'F'
constexpr uint16_t kBlockCommand = 0x5959;   // "YY"
constexpr uint32_t kFrameBytes = 8;
constexpr uint32_t kBlockRequestWords = 6;
constexpr uint32_t kBlockRequestBytes = 12;
constexpr uint32_t kBlockAcknowledgeBytes = 2;
constexpr uint64_t kSettlingWaitMicroseconds = 1000;
constexpr int kSettlingWaits = 3;
constexpr uint64_t kStreamStartMilliseconds = 10000;
// After an abort the driver ends a read at once; a driver that has not within this time may never.
constexpr uint64_t kAbortWaitMilliseconds = 1000;

using StreamClock = std::chrono::steady_clock;

// The overlapped record and the count the driver fills for it, in host memory: if the driver
// never finishes a read, both must outlive the call.
struct StreamRecord {
    OVERLAPPED overlapped;
    uint32_t ulBytesTransferred;
};

uint16_t Rotl16(uint16_t value) { return static_cast<uint16_t>((value << 1) | (value >> 15)); }

uint8_t *Bytes(uint16_t *words) { return reinterpret_cast<uint8_t *>(words); }

void PrintReadTransferError(const char *call, uint32_t ftStatus)
{
    mexPrintf("%s failed: \n", call);
    mexPrintf("ftStatus = %d\n", static_cast<int>(ftStatus));
    mexPrintf("   ---- Transfer ERROR in supget during ReadUSB! ----\n");
}

void PrintWriteTransferError(const char *command, uint32_t ftStatus)
{
    mexPrintf("   ---- Transmission ERROR in %s during WriteUSB! ----\n", command);
    mexPrintf("   ftStatus: %d\n", static_cast<int>(ftStatus));
}

void PrintReadCheckError(const uint16_t *reqBuf16, const uint16_t *ansBuf16)
{
    mexPrintf("   ---- CRC ERROR in supget during ReadUSB! ----\n");
    for (int i = 0; i < 4; ++i) {
        mexPrintf("\t reqBuf16[%d] = %d\n", i, static_cast<int>(reqBuf16[i]));
    }
    for (int i = 0; i < 4; ++i) {
        mexPrintf("\t ansBuf16[%d] = %d\n", i, static_cast<int>(ansBuf16[i]));
    }
}

// Request and FIFO frames: command, address, data, then the check word over those three.
void BuildFrame(uint16_t *frame, uint16_t command, uint16_t address, uint16_t data)
{
    frame[0] = command;
    frame[1] = address;
    frame[2] = data;
    frame[3] = ComputeCheckWord(kCheckSeed, frame, 3);
}

}  // namespace

uint16_t ComputeCheckWord(uint16_t seed, const uint16_t *words, uint32_t count)
{
    uint16_t h = seed;
    for (uint32_t i = 0; i < count; ++i) {
        h = static_cast<uint16_t>(Rotl16(h) ^ words[i]);
    }
    return h;
}

uint16_t ComputeFifoChecksum(uint16_t seed, const uint16_t *entryWords, uint32_t entryCount)
{
    uint16_t h = seed;
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint16_t *entry = entryWords + static_cast<size_t>(i) * kWordsPerEntry;
        uint16_t x = static_cast<uint16_t>(entry[0] ^ entry[1] ^ entry[2] ^ entry[3]);
        h = static_cast<uint16_t>(Rotl16(h) ^ x);
    }
    return h;
}

void WaitMicroseconds(uint64_t microseconds) { OsWaitMicroseconds(microseconds); }

uint32_t ReadUSB(FT_HANDLE handle, uint16_t address, uint32_t *dataWord, uint32_t *levelWord,
                 uint16_t *fifoChecksumWord, ReadUsbForm form)
{
    uint32_t ulBytesTransferred = 0;
    uint16_t reqBuf16[4];
    BuildFrame(reqBuf16, kReadCommand, address, 0x0000);
    // An answer the driver reports as read but never fills keeps this preset, which then fails
    // the check (except at the one address whose request check word is 0).
    uint16_t ansBuf16[4] = {0xFFFF, 0x0000, 0x0000, 0x0000};

    uint32_t ftStatus = WritePipeBlocking(handle, Bytes(reqBuf16), kFrameBytes, &ulBytesTransferred,
                                          kFrameTimeoutMs);
    if (ftStatus != FT3_OK) {
        PrintReadTransferError("FT_WritePipe", ftStatus);
        *dataWord = 0;
        *levelWord = 0;
        return ftStatus;
    }
    if (form == kReadSettling) {
        for (int i = 0; i < kSettlingWaits; ++i) {
            WaitMicroseconds(kSettlingWaitMicroseconds);
        }
    }
    ftStatus = ReadPipeBlocking(handle, Bytes(ansBuf16), kFrameBytes, &ulBytesTransferred,
                                kFrameTimeoutMs);
    if (ftStatus != FT3_OK) {
        PrintReadTransferError("FT_ReadPipe", ftStatus);
        *dataWord = 0;
        *levelWord = 0;
        return ftStatus;
    }
    *levelWord = ansBuf16[0];
    // The answer's check word continues the request's hash over the returned data word.
    uint16_t expected = static_cast<uint16_t>(Rotl16(reqBuf16[3]) ^ ansBuf16[2]);
    if (ansBuf16[1] == expected) {
        *dataWord = ansBuf16[2];
        *fifoChecksumWord = ansBuf16[3];
        return FT3_OK;
    }
    PrintReadCheckError(reqBuf16, ansBuf16);
    *dataWord = 0;
    *levelWord = 0;
    return kStatusAnswerRejected;
}

uint32_t WriteUSB(FT_HANDLE handle, uint16_t address, uint16_t data)
{
    return WriteUSBNamed(handle, address, data, "supget");
}

uint32_t WriteUSBNamed(FT_HANDLE handle, uint16_t address, uint16_t data, const char *command)
{
    uint32_t ulBytesTransferred = 0;
    // The answer is read into the request's own buffer, so words the device does not deliver
    // still hold the request's words when they are shown.
    uint16_t reqBuf16[4];
    BuildFrame(reqBuf16, kWriteCommand, address, data);

    uint32_t ftStatus = WritePipeBlocking(handle, Bytes(reqBuf16), kFrameBytes, &ulBytesTransferred,
                                          kFrameTimeoutMs);
    if (ftStatus != FT3_OK) {
        PrintWriteTransferError(command, ftStatus);
        return ftStatus;
    }
    ftStatus = ReadPipeBlocking(handle, Bytes(reqBuf16), kFrameBytes, &ulBytesTransferred,
                                kFrameTimeoutMs);
    if (ftStatus != FT3_OK) {
        PrintWriteTransferError(command, ftStatus);
        return ftStatus;
    }
    if (reqBuf16[0] == kAcknowledgeCode) {
        return FT3_OK;
    }
    mexPrintf("   ---- CRC ERROR in %s during WriteUSB! ----\n", command);
    mexPrintf("   ---- Received CRC CODE: %d ----\n", static_cast<int>(reqBuf16[0]));
    mexPrintf("   ---- Received CMD     : %d ----\n", static_cast<int>(reqBuf16[1]));
    mexPrintf("   ---- Received ADDR    : %d ----\n", static_cast<int>(reqBuf16[2]));
    mexPrintf("   ---- Received DATA    : %d ----\n", static_cast<int>(reqBuf16[3]));
    return kStatusAnswerRejected;
}

uint32_t SendBlockRequest(FT_HANDLE handle, const uint16_t parameters[4])
{
    uint16_t reqBuf16[kBlockRequestWords] = {kBlockCommand, parameters[0], parameters[1],
                                             parameters[2], parameters[3], 0};
    reqBuf16[kBlockRequestWords - 1] =
        ComputeCheckWord(kCheckSeed, reqBuf16, kBlockRequestWords - 1);
    uint32_t ulBytesTransferred = 0;

    uint32_t ftStatus = WritePipeBlocking(handle, Bytes(reqBuf16), kBlockRequestBytes,
                                          &ulBytesTransferred, kFrameTimeoutMs);
    if (ftStatus == FT3_OK) {
        ftStatus = ReadPipeBlocking(handle, Bytes(reqBuf16), kBlockAcknowledgeBytes,
                                    &ulBytesTransferred, kFrameTimeoutMs);
    }
    if (ftStatus != FT3_OK) {
        mexPrintf("   ---- Transmission ERROR in FT_ReadPipe! ----\n");
        mexPrintf("   ftStatus: %d\n", static_cast<int>(ftStatus));
        return ftStatus;
    }
    if (reqBuf16[0] != kAcknowledgeCode) {
        mexPrintf("   ---- CRC ERROR in supget during FT_ReadPipe! ----\n");
        for (uint32_t i = 0; i < 4; ++i) {
            mexPrintf("   ---- %d ----\n", static_cast<int>(reqBuf16[i]));
        }
        return kStatusAnswerRejected;
    }
    return FT3_OK;
}

uint32_t SetStream(FT_HANDLE handle)
{
    uint16_t frame[4];
    BuildFrame(frame, kStreamCommand, 0, 0);
    uint32_t ulBytesTransferred = 0;
    return WritePipeBlocking(handle, Bytes(frame), kFrameBytes, &ulBytesTransferred,
                             kFrameTimeoutMs);
}

uint32_t ReadFifo(FT_HANDLE handle, uint32_t entryCount, uint16_t *entryWords,
                  uint16_t *fifoChecksum, uint32_t *bytesRead)
{
    uint16_t frame[4];
    BuildFrame(frame, kFifoCommand, 0, 0);
    uint32_t ulBytesTransferred = 0;
    // The request's status is not examined: the read that follows tells whether a block came.
    WritePipeBlocking(handle, Bytes(frame), kFrameBytes, &ulBytesTransferred, kFrameTimeoutMs);

    uint32_t length = entryCount * kEntryBytes;
    // Cleared again: a read that fails without touching the count must not report the request's.
    ulBytesTransferred = 0;
    uint32_t ftStatus = ReadPipeBlocking(handle, reinterpret_cast<uint8_t *>(entryWords), length,
                                         &ulBytesTransferred, BlockReadTimeoutMs(length));
    // Only whole entries that arrived are summed; a trailing partial entry is left out, and a
    // count the driver reports beyond what was asked never reaches past the caller's buffer.
    uint32_t arrived = ulBytesTransferred < length ? ulBytesTransferred : length;
    *fifoChecksum = ComputeFifoChecksum(kCheckSeed, entryWords, arrived / kEntryBytes);
    *bytesRead = arrived;
    return ftStatus;
}

uint64_t StreamWaitLimitMilliseconds(uint32_t entryCount)
{
    return kStreamStartMilliseconds + entryCount;
}

namespace {

// Polls the overlapped result without pause while it answers "not complete". Returns the final
// status; kStatusStreamTimeout when the deadline passed first; kStatusInterrupted when
// `interruptible` and the host has an interrupt pending.
uint32_t PollOverlapped(FT_HANDLE handle, StreamRecord *record, StreamClock::time_point deadline,
                        bool interruptible)
{
    for (;;) {
        uint32_t ftStatus =
            FT_GetOverlappedResult(handle, &record->overlapped, &record->ulBytesTransferred, 0);
        if (ftStatus != FT3_IO_INCOMPLETE) {
            return ftStatus;
        }
        if (interruptible && HostInterruptPending()) {
            return kStatusInterrupted;
        }
        if (StreamClock::now() >= deadline) {
            return kStatusStreamTimeout;
        }
    }
}

StreamClock::time_point After(uint64_t milliseconds)
{
    return StreamClock::now() + std::chrono::milliseconds(milliseconds);
}

}  // namespace

uint32_t ReadStream(FT_HANDLE handle, uint32_t entryCount, uint16_t *entryWords,
                    uint64_t waitLimitMilliseconds, StreamOutcome *outcome)
{
    outcome->bytesRead = 0;
    outcome->bufferKept = false;
    uint32_t ftStatus = SetStream(handle);
    if (ftStatus != FT3_OK) {
        mexPrintf("SetStream failed! \n");
        mexPrintf("\t ftStatus : %d \n", static_cast<int>(ftStatus));
        return ftStatus;
    }

    // Zeroed by the host's allocator, as the driver wants the record before it is initialised.
    StreamRecord *record = static_cast<StreamRecord *>(mxCalloc(1, sizeof(StreamRecord)));
    if (record == nullptr) {
        mexPrintf("\tFT_InitializeOverlapped Failed!\n");
        return FT3_IO_ERROR;
    }
    ftStatus = FT_InitializeOverlapped(handle, &record->overlapped);
    if (ftStatus != FT3_OK) {
        mexPrintf("\tFT_InitializeOverlapped Failed!\n");
        return ftStatus;
    }
    uint32_t length = entryCount * kEntryBytes;
    ftStatus = QueuePipeRead(handle, reinterpret_cast<uint8_t *>(entryWords), length,
                             &record->ulBytesTransferred, &record->overlapped);
    // A queued read is polled without pause: the caller wants the block as soon as it is there.
    if (ftStatus == FT3_IO_PENDING) {
        ftStatus = PollOverlapped(handle, record, After(waitLimitMilliseconds), true);
        if (ftStatus == kStatusStreamTimeout || ftStatus == kStatusInterrupted) {
            // The driver would go on writing into the buffer after the call: end the read and
            // wait until the driver says it is over, whatever the abort itself answered.
            FT_AbortPipe(handle, kPipeIn);
            uint32_t ended = PollOverlapped(handle, record, After(kAbortWaitMilliseconds), false);
            if (ended == kStatusStreamTimeout) {
                // Still not over: record and buffer may yet be written, so neither is released.
                mexMakeMemoryPersistent(record);
                outcome->bufferKept = true;
                return ftStatus;
            }
        }
    }
    // A read the driver ended by its own time-out leaves the pipe aborted for the next command.
    AbortPipeAfterTimeout(handle, kPipeIn, ftStatus);
    FT_ReleaseOverlapped(handle, &record->overlapped);
    outcome->bytesRead = record->ulBytesTransferred < length ? record->ulBytesTransferred : length;
    mxFree(record);
    return ftStatus;
}

uint32_t WaitForFifoLevel(FT_HANDLE handle, uint32_t entryCount, uint32_t maxReads,
                          uint32_t *levelWord, uint16_t *fifoChecksumWord)
{
    uint32_t dataWord = 0;
    *levelWord = 0;
    for (uint32_t reads = 0; reads < maxReads; ++reads) {
        if (HostInterruptPending()) {
            return kStatusInterrupted;
        }
        uint32_t ftStatus =
            ReadUSB(handle, kRegisterStatus, &dataWord, levelWord, fifoChecksumWord, kReadSettling);
        if (ftStatus != 0 || *levelWord >= entryCount) {
            return ftStatus;
        }
    }
    return 0;
}

uint32_t OpenStreamQueue(StreamQueue *queue, FT_HANDLE handle, uint8_t *const *buffers,
                         uint32_t records, uint32_t readBytes, uint64_t streamBytes)
{
    // The driver wants each record zeroed before it is initialised.
    std::memset(queue, 0, sizeof *queue);
    queue->handle = handle;
    queue->readBytes = readBytes;
    queue->bytesLeft = streamBytes;
    if (records > kMaxStreamReads) {
        records = kMaxStreamReads;
    }
    if (streamBytes != UINT64_MAX && readBytes > 0) {
        uint64_t reads = (streamBytes + readBytes - 1) / readBytes;
        if (reads < records) {
            records = static_cast<uint32_t>(reads);
        }
    }
    for (uint32_t i = 0; i < records; ++i) {
        queue->reads[i].buffer = buffers[i];
        uint32_t ftStatus = FT_InitializeOverlapped(handle, &queue->reads[i].overlapped);
        if (ftStatus != FT3_OK) {
            for (uint32_t k = 0; k < i; ++k) {
                FT_ReleaseOverlapped(handle, &queue->reads[k].overlapped);
            }
            return ftStatus;
        }
        queue->records = i + 1;
    }
    return FT3_OK;
}

uint32_t QueueStreamReads(StreamQueue *queue)
{
    while (queue->queued < queue->records && queue->bytesLeft > 0) {
        StreamRead *read = &queue->reads[(queue->head + queue->queued) % queue->records];
        uint32_t length = queue->readBytes;
        if (queue->bytesLeft < length) {
            length = static_cast<uint32_t>(queue->bytesLeft);
        }
        read->length = length;
        read->ulBytesTransferred = 0;
        uint32_t ftStatus = QueuePipeRead(queue->handle, read->buffer, length,
                                          &read->ulBytesTransferred, &read->overlapped);
        // 0: the driver completed the read at once; it is collected in its turn like the others.
        if (ftStatus != FT3_IO_PENDING && ftStatus != FT3_OK) {
            return ftStatus;
        }
        if (queue->bytesLeft != UINT64_MAX) {
            queue->bytesLeft -= length;
        }
        ++queue->queued;
    }
    return FT3_OK;
}

uint32_t CollectStreamRead(StreamQueue *queue, const uint8_t **bytes, uint32_t *count)
{
    *bytes = nullptr;
    *count = 0;
    if (queue->queued == 0) {
        return FT3_OK;
    }
    StreamRead *read = &queue->reads[queue->head];
    uint32_t ftStatus =
        FT_GetOverlappedResult(queue->handle, &read->overlapped, &read->ulBytesTransferred, 0);
    if (ftStatus == FT3_IO_INCOMPLETE) {
        return ftStatus;
    }
    *bytes = read->buffer;
    *count = read->ulBytesTransferred < read->length ? read->ulBytesTransferred : read->length;
    queue->head = (queue->head + 1) % queue->records;
    --queue->queued;
    // A read that timed out leaves the pipe aborted before anything else uses it: the reads still
    // queued behind it then end too (status 20), collected in their turn.
    return AbortPipeAfterTimeout(queue->handle, kPipeIn, ftStatus);
}

uint32_t AbortStreamReads(StreamQueue *queue)
{
    return queue->queued > 0 ? FT_AbortPipe(queue->handle, kPipeIn) : FT3_OK;
}

bool CloseStreamQueue(StreamQueue *queue, uint64_t waitMilliseconds)
{
    AbortStreamReads(queue);
    StreamClock::time_point deadline = After(waitMilliseconds);
    while (queue->queued > 0) {
        const uint8_t *bytes = nullptr;
        uint32_t count = 0;
        if (CollectStreamRead(queue, &bytes, &count) == FT3_IO_INCOMPLETE) {
            if (StreamClock::now() >= deadline) {
                return false;
            }
            OsSleepMilliseconds(1);
        }
    }
    for (uint32_t i = 0; i < queue->records; ++i) {
        FT_ReleaseOverlapped(queue->handle, &queue->reads[i].overlapped);
    }
    queue->records = 0;
    return true;
}
