// The USB 3 link: register transactions over pipes 0x02/0x82 with their check words, the block
// request, and FIFO block transfers with the FIFO checksum. A static library that every USB 3 data
// command links; it keeps no state, prints its own diagnostics (naming supget, whichever command
// carries it) and reports to the command by status: the driver's status passed through, or 32 for
// an answer that fails its check or acknowledge.
#pragma once

#include <cstdint>

#include "d3xx_api.h"
#include "device_registers.h"

constexpr uint32_t kStatusAnswerRejected = 32;
constexpr uint16_t kAcknowledgeCode = 0xCCCC;
constexpr uint16_t kCheckSeed = 0xFFFF;

// How ReadUSB waits between request and answer: not at all, or three 1000 us timer waits to let a
// busy device settle (the acquisition commands' level reads).
enum ReadUsbForm { kReadImmediate, kReadSettling };

// Rotate-left-by-one-and-xor over `count` words from `seed`; a count of 0 returns the seed.
uint16_t ComputeCheckWord(uint16_t seed, const uint16_t *words, uint32_t count);

// The same step once per 8-byte entry (four words) over the XOR of the entry's words.
uint16_t ComputeFifoChecksum(uint16_t seed, const uint16_t *entryWords, uint32_t entryCount);

void WaitMicroseconds(uint64_t microseconds);

// Reads one register. dataWord and levelWord are 0 on any failure; fifoChecksumWord is written
// only on success.
uint32_t ReadUSB(FT_HANDLE handle, uint16_t address, uint32_t *dataWord, uint32_t *levelWord,
                 uint16_t *fifoChecksumWord, ReadUsbForm form);

uint32_t WriteUSB(FT_HANDLE handle, uint16_t address, uint16_t data);
// The same, its failure lines naming `command` (a command whose users know its own name).
uint32_t WriteUSBNamed(FT_HANDLE handle, uint16_t address, uint16_t data, const char *command);

// Sends the 12-byte block request {0x5959, parameters[0..3], check word over those five} and reads
// the device's 2-byte acknowledgement into word 0 of the request, so that words 1 to 3 still hold
// what was sent when a refusal is shown. parameters are parameter 0, the first and the last
// position and parameter 3. Returns 0 when the device acknowledged, the driver's status of a
// failed transfer, or kStatusAnswerRejected.
uint32_t SendBlockRequest(FT_HANDLE handle, const uint16_t parameters[4]);

// Sends the stream request; nothing is read back and nothing is printed.
uint32_t SetStream(FT_HANDLE handle);

// Sends the FIFO read request, reads entryCount entries (8 bytes each) in one blocking transfer
// into entryWords, and sets fifoChecksum over the whole entries that arrived and *bytesRead to
// the number of bytes the driver reported (never more than asked). A read with status 0 may still
// be short: the caller compares *bytesRead with what it asked.
uint32_t ReadFifo(FT_HANDLE handle, uint32_t entryCount, uint16_t *entryWords,
                  uint16_t *fifoChecksum, uint32_t *bytesRead);

// A stream transfer that has not ended by its wait limit: ReadStream has aborted it.
constexpr uint32_t kStatusStreamTimeout = 257;

// How long ReadStream waits for a stream of entryCount entries: 10 s for the device to start,
// then 1 ms per entry. That is the floor of 1,000 entries a second that supfifo's level wait
// allows too, far below what a bridge moves (the bench's default device makes 1,000,000).
uint64_t StreamWaitLimitMilliseconds(uint32_t entryCount);

// What ReadStream leaves besides its status.
struct StreamOutcome {
    uint32_t bytesRead;  // bytes the driver reported moved (never more than asked)
    // True when an aborted read never ended: the driver may still write into the caller's
    // buffer, which must then never be released (the link keeps its own record alive for good).
    bool bufferKept;
};

// Sends the stream request, then reads entryCount entries with one queued read (QueuePipeRead,
// pipe_calls.h) polled without pause on the calling thread. The poll ends with the driver's final status, or after
// waitLimitMilliseconds (kStatusStreamTimeout) or at a pending host interrupt
// (kStatusInterrupted): the read pipe is then aborted and the transfer awaited for up to 1 s
// more, so that the driver is done with the buffer before the caller may release it. A status 0
// may still be short: the caller compares outcome->bytesRead with what it asked. A read the
// driver ends by its own time-out (19) leaves the pipe aborted.
uint32_t ReadStream(FT_HANDLE handle, uint32_t entryCount, uint16_t *entryWords,
                    uint64_t waitLimitMilliseconds, StreamOutcome *outcome);

// The level wait on register 0 that the acquisition commands share. The level word is 16 bits
// wide, so no wait can ever see more entries than this.
constexpr uint32_t kMaxLevelEntries = 65535;

// Reads register 0 with the settling form of ReadUSB until the level reaches entryCount, a read
// fails, a host interrupt is pending (kStatusInterrupted, nothing printed) or maxReads reads have
// been made. Returns the failed read's status, or 0; *levelWord is
// the last level seen (0 after a failed read) and *fifoChecksumWord the device's FIFO checksum of
// the last good read. The caller tells a reached level from an exhausted wait by *levelWord.
uint32_t WaitForFifoLevel(FT_HANDLE handle, uint32_t entryCount, uint32_t maxReads,
                          uint32_t *levelWord, uint16_t *fifoChecksumWord);

// ---- A stream kept running by several overlapped reads queued on pipe 0x82 ----
// After the stream request the device sends without end; to take it at the bridge's full rate the
// host keeps several reads queued, each re-queued as soon as it has been collected, so that the
// device always has a read to send into. The driver fills the reads in the order they were
// queued. Nothing here prints or calls the host, so a worker thread may run it; the caller owns
// the queue and the buffers, which must stay in place while any read is queued.

constexpr uint32_t kMaxStreamReads = 64;

// One queued read: the driver's record and the count it fills, which must not move while queued.
struct StreamRead {
    OVERLAPPED overlapped;
    uint32_t ulBytesTransferred;
    uint32_t length;  // bytes asked
    uint8_t *buffer;
};

struct StreamQueue {
    FT_HANDLE handle;
    uint32_t records;    // reads initialised, that is queued at most at once
    uint32_t readBytes;  // bytes each read asks for; the last of a bounded stream asks the rest
    uint64_t bytesLeft;  // bytes not yet asked for; UINT64_MAX = endless
    uint32_t head;       // the oldest queued read
    uint32_t queued;     // reads queued now
    StreamRead reads[kMaxStreamReads];
};

// Initialises `records` overlapped records (at most kMaxStreamReads) over the caller's buffers of
// readBytes each, for a stream of streamBytes in all (UINT64_MAX: endless). A bounded stream
// takes no more records than it has reads. On a failure the records made are released again and
// the driver's status is returned.
uint32_t OpenStreamQueue(StreamQueue *queue, FT_HANDLE handle, uint8_t *const *buffers,
                         uint32_t records, uint32_t readBytes, uint64_t streamBytes);

// Queues reads until every record holds one or the stream's bytes are all asked for. A read the
// driver completes at once stays in line as complete. Returns 0, or the status of a read the
// driver refused (that read is not queued).
uint32_t QueueStreamReads(StreamQueue *queue);

// Asks the driver, without waiting, about the oldest queued read. FT3_IO_INCOMPLETE: still
// coming. Otherwise the read has left the queue (its record free for the next QueueStreamReads):
// *bytes is its buffer and *count the bytes it delivered (never more than asked), and the result
// is its final status; after a time-out (19) the pipe has been aborted, so the reads still queued
// end too (status 20).
uint32_t CollectStreamRead(StreamQueue *queue, const uint8_t **bytes, uint32_t *count);

// Aborts the pipe when reads are queued: each then ends (collected as ever, in order) with the
// bytes it had received. Returns the abort's status, or 0 when nothing was queued.
uint32_t AbortStreamReads(StreamQueue *queue);

// Ends the stream's reads: the pipe is aborted when reads are queued, each is awaited for up to
// waitMilliseconds in all, and the records are released. Returns false when the driver had not
// ended every read by then: it may still write into the buffers and records, which must then be
// kept for good (nothing is released).
bool CloseStreamQueue(StreamQueue *queue, uint64_t waitMilliseconds);
