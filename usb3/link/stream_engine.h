// The stream engine: a USB 3 acquisition of any length kept running in the background, to a file
// or to a bounded ring in memory. The host's command (supstream) prepares a stream, arms the
// device and sends the stream request through the link, then hands the stream to the engine,
// which keeps the link's stream queue full on a worker thread; for a file, a writer thread
// writes each collected read straight from its buffer (the read buffers are the file's ring).
// Nothing here calls the host: the host reads the counters through the calls below, copies
// entries out of the memory ring outside its lock, and prints the message the engine leaves.
//
// Positions: every entry the driver delivers has a 0-based stream position. A memory ring that
// is full drops what arrives (counted in `lost`); the entries kept after a drop start a new block,
// so that a read of the ring never spans a gap and its first position shows the jump.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "d3xx_api.h"
#include "usb3_link.h"

// The queue: reads of 1 MiB, 64 kept queued. 64 MiB is 168 ms of the bridge's 400 MB/s that the
// device can send while the worker is away, on top of its own FIFO (65535 entries, 1.3 ms). With
// a busy loop on every core, 0.2 ms waits were seen to overrun by up to 18 ms; but a worker that
// itself keeps a core busy was seen away for more than the 84 ms of 32 reads on such a machine
// (twice the cores' worth of runnable threads).
constexpr uint32_t kStreamReadBytes = 1u << 20;
constexpr uint32_t kStreamQueuedReads = 64;
static_assert(kStreamQueuedReads <= kMaxStreamReads, "the link's queue holds the stream's reads");

// The ring: 33,554,432 entries (256 MiB) by default, 0.67 s at the bridge's 400 MB/s, so that a
// script draining it every 0.1 s (taking its own time to do so) or a disk that stalls for a
// moment loses nothing (a ring of 40 MiB, 0.1 s, lost entries drained every 0.1 s at 5e7 a
// second). For a file it is the room for reads waiting for the disk, on top of the reads queued.
constexpr uint64_t kDefaultRingEntries = uint64_t{1} << 25;
constexpr uint64_t kMinRingEntries = kStreamReadBytes / 8;
constexpr uint64_t kMaxRingEntries = uint64_t{1} << 29;  // 4 GiB
// Blocks of a memory ring: a drop that would start one more is dropped whole (counted as lost).
constexpr uint32_t kMaxStreamBlocks = 4096;

using EngineClock = std::chrono::steady_clock;

enum StreamEnding : int {
    kStreamRunning = 0,
    kStreamEndedCount,    // every entry asked for arrived
    kStreamEndedStopped,  // a stop (or the host's exit)
    kStreamEndedShort,    // the device ended the stream (a read came back short)
    kStreamEndedTimeout,  // no entry within the pipe's time-out, or no read ended in time
    kStreamEndedError,    // a driver failure, or the file could not be written
    kStreamEndedOverrun   // the host fell behind: the device overflowed with no read queued, or
                          // a file's ring stayed full
};
const char *StreamEndingName(int ending);

// Where entries that arrived begin to count from another position (memory ring).
struct StreamBlock {
    uint64_t ringAt;    // ring byte count at which the block begins
    uint64_t position;  // the stream position of its first entry
};

struct StreamEngine {
    // What the stream is, set by PrepareStream (description and serial number by the caller).
    FT_HANDLE handle = nullptr;
    uint32_t setup = 0;
    uint64_t count = 0;  // entries; UINT64_MAX = until stopped
    bool toFile = false;
    bool sideFile = false;  // a regular file: FILE.json describes it
    std::string path;
    std::string description, serialNumber;
    char startUtc[40] = {};
    EngineClock::time_point started{}, finished{};
    FILE *file = nullptr;

    // The link's queue over `slots` read buffers of slotBytes each. To memory the slots are the
    // queue's records; to a file read q (0-based, in queue order) goes into slot q % slots and
    // the slot is queued again only once the writer has written it.
    StreamQueue queue{};
    uint8_t *readBuffers = nullptr;
    uint32_t slotBytes = 0;
    uint32_t slots = 0;
    uint32_t *slotLength = nullptr;  // file: whole-entry bytes each collected slot holds
    uint64_t readsQueued = 0;        // reads queued so far
    uint64_t readsCollected = 0;     // file: reads handed to the writer (under mutex)
    uint64_t readsWritten = 0;       // file: reads the writer has written (under mutex)
    uint64_t bytesWritten = 0;       // file: by the writer
    bool uncached = false;           // file: written past the page cache (writer only)

    // The memory ring (bytes, counts under mutex), its blocks and the next position to read.
    uint8_t *ring = nullptr;
    uint64_t ringBytes = 0;
    uint64_t ringIn = 0, ringOut = 0;
    uint64_t readPosition = 0;
    StreamBlock blocks[kMaxStreamBlocks];
    uint32_t blockHead = 0, blockCount = 0;
    bool dropping = false;  // the last entries that came were dropped

    std::mutex mutex;
    std::condition_variable changed;  // ring, slots, stop request, end
    bool producerDone = false;        // no more reads will reach the writer
    std::atomic<bool> writerFailed{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> done{false};  // the worker has ended (set last)
    std::atomic<uint64_t> entries{0};
    std::atomic<uint64_t> lost{0};
    std::atomic<int> ended{kStreamRunning};
    std::atomic<uint32_t> status{0};
    char message[768] = {};  // why the stream ended, for the host; written before done
    std::mutex messageMutex;
    bool buffersKept = false;  // the driver may still write into the buffers: never freed
    std::thread worker, writer;
};

struct StreamRequest {
    FT_HANDLE handle;
    uint32_t setup;
    uint64_t count;    // UINT64_MAX = until stopped
    const char *path;  // "" = memory
    uint64_t ringEntries;
};

enum StreamPrepareResult {
    kPrepared = 0,
    kPrepareNoMemory,
    kPrepareFileExists,
    kPrepareSideFileExists,
    kPrepareCannotCreate  // errno says why
};

// Resets the engine for a new stream and makes its buffers, each touched so that no page is first
// faulted in while the stream runs; for a file, checks the names (no FILE or FILE.json of that name
// may exist; a device or pipe is written to as it is and gets no side file) and creates the file.
// On a failure nothing is left (AbandonStream is not needed).
StreamPrepareResult PrepareStream(StreamEngine *s, const StreamRequest &request);

// Writes FILE.json for a stream to a regular file (the start's with end "" and 0 s); false when
// it could not be written.
bool WriteStreamSideFile(const StreamEngine &s, const char *endUtc, double seconds);

// The stream queue's records over the buffers; the driver's status.
uint32_t OpenStreamReads(StreamEngine *s);

// After the stream request: queues the first reads and starts the threads. Returns 0, the
// driver's status of a refused read, or kStreamThreadFailed; on a failure the caller abandons.
constexpr uint32_t kStreamThreadFailed = 0xFFFFFFFFu;
uint32_t RunStream(StreamEngine *s);

// Undoes a stream that did not run: the queue closed, the file closed and, when made, removed
// with its side file, and the buffers freed (kept when the driver never ended a read).
void AbandonStream(StreamEngine *s);

void RequestStreamStop(StreamEngine *s);
// Waits up to waitLimit for the worker to end and joins it; false when it has not ended.
bool AwaitStream(StreamEngine *s, std::chrono::milliseconds waitLimit);
// Joins a worker that has ended by itself; true once the worker is joined (or never ran).
bool ReapStream(StreamEngine *s);

// Once the worker is joined: the read buffers go, and the memory ring shrinks to the entries not
// yet read (none: it goes too).
void ReleaseStreamBuffers(StreamEngine *s);
// Frees all that is left (not when the driver may still write into the buffers).
void FreeStream(StreamEngine *s);

struct StreamStatus {
    bool running;
    uint64_t entries;  // entries delivered; for a file once ended, the whole entries it holds
    double seconds;
    int ended;
    uint32_t status;
    uint64_t lost;
};
StreamStatus ReadStreamStatus(StreamEngine *s);

// Entries of the memory ring not yet read.
uint64_t StreamUnread(StreamEngine *s);

// The next block of entries to read, at most maxEntries of it: its position and the ring's bytes
// in up to two pieces. The bytes stay in place, untouched by the worker, until ConsumeStreamSpan.
struct StreamSpan {
    uint64_t entries;
    uint64_t position;
    const uint8_t *piece[2];
    uint64_t pieceBytes[2];
};
StreamSpan TakeStreamSpan(StreamEngine *s, uint64_t maxEntries);
void ConsumeStreamSpan(StreamEngine *s, const StreamSpan &span);
