// The stream engine's worker and writer, its rings and its side file (see stream_engine.h). No
// host calls: the worker and the writer fill the engine's counters and message, the host's
// thread reads them.
#include "stream_engine.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "device_registers.h"

namespace {

// How often the worker asks about the oldest read while it is still coming, and how long it
// waits for one read at most (10 s for the device to start, then the floor of 1,000 entries a
// second that supflow's wait allows): no wait of the worker is unbounded. A read of 1 MiB takes
// 2.6 ms at the full rate and 64 are queued, so asking every 1 ms loses nothing; every 0.2 ms
// cost a third more CPU in wake-ups.
constexpr auto kPollInterval = std::chrono::microseconds(1000);
constexpr uint64_t kReadWaitMilliseconds = 10000 + kStreamReadBytes / kEntryBytes;
// The driver ends aborted reads at once; one that has not within this time may never.
constexpr uint64_t kAbortWaitMilliseconds = 1000;
// How long the worker waits for a slot the writer has written before it gives the disk up.
constexpr auto kDiskWaitLimit = std::chrono::seconds(5);

// Uncached writes need their buffer, length and file offset on a multiple of the disk's block;
// a page is a multiple of every block size in use.
constexpr uintptr_t kUncachedAlign = 4096;
// The writer writes up to this many slots that follow each other in memory in one call.
constexpr uint64_t kSlotsPerWrite = 16;

// The most a device whose FIFO overflowed still sends: its full FIFO.
constexpr uint32_t kFifoBytes = kMaxLevelEntries * kEntryBytes;

const char *const kEndingNames[] = {"", "count", "stopped", "short", "timeout", "error", "overrun"};

#ifdef __GNUC__
__attribute__((format(printf, 2, 3)))
#endif
// Keeps the first line that says why the stream ended, for the host.
void Note(StreamEngine *s, const char *format, ...)
{
    std::lock_guard<std::mutex> lock(s->messageMutex);
    if (s->message[0] != '\0') {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(s->message, sizeof s->message, format, args);
    va_end(args);
}

void EndWith(StreamEngine *s, int ending, uint32_t status)
{
    int running = kStreamRunning;
    if (s->ended.compare_exchange_strong(running, ending)) {
        s->status = status;
    }
}

unsigned long long Ull(uint64_t value) { return static_cast<unsigned long long>(value); }

void FormatUtcNow(char *out, size_t size)
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    long milliseconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char whole[32];
    std::strftime(whole, sizeof whole, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(out, size, "%s.%03ldZ", whole, milliseconds);
}

// Text for the side file as valid UTF-8: valid sequences as they are, any other byte taken as
// Latin-1 (the character U+00XX), so that a name in a legacy code page still reads back.
std::string AsUtf8(const std::string &text)
{
    std::string out;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text.data());
    size_t length = text.size(), i = 0;
    while (i < length) {
        unsigned char c = bytes[i];
        size_t need = c < 0x80                 ? 0
                      : c >= 0xF0 && c <= 0xF4 ? 3
                      : c >= 0xE0 && c < 0xF0  ? 2
                      : c >= 0xC2 && c < 0xE0  ? 1
                                               : 4;
        bool valid = need < 4 && i + need < length;
        for (size_t k = 1; valid && k <= need; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
        }
        if (valid && need == 2) {
            valid = !(c == 0xE0 && bytes[i + 1] < 0xA0) && !(c == 0xED && bytes[i + 1] >= 0xA0);
        }
        if (valid && need == 3) {
            valid = !(c == 0xF0 && bytes[i + 1] < 0x90) && !(c == 0xF4 && bytes[i + 1] >= 0x90);
        }
        if (valid) {
            out.append(text, i, need + 1);
            i += need + 1;
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            ++i;
        }
    }
    return out;
}

// ---- the memory ring ------------------------------------------------------------------------

// Puts a read's whole entries into the ring; what finds no room is dropped and counted, and the
// entries kept after a drop begin a new block. The copy runs outside the lock: only the worker
// writes, and only into room the host's reads have given up.
void PutInRing(StreamEngine *s, const uint8_t *bytes, uint64_t length)
{
    uint64_t position = s->entries.load();
    uint64_t take = 0, at = 0;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        uint64_t room = s->ringBytes - (s->ringIn - s->ringOut);
        take = length < room ? length : room;
        if (take > 0 && s->dropping) {
            if (s->blockCount == kMaxStreamBlocks) {
                take = 0;
            } else {
                s->blocks[(s->blockHead + s->blockCount) % kMaxStreamBlocks] = {s->ringIn,
                                                                                position};
                ++s->blockCount;
            }
        }
        at = s->ringIn % s->ringBytes;
    }
    uint64_t first = take < s->ringBytes - at ? take : s->ringBytes - at;
    std::memcpy(s->ring + at, bytes, static_cast<size_t>(first));
    std::memcpy(s->ring, bytes + first, static_cast<size_t>(take - first));
    std::lock_guard<std::mutex> lock(s->mutex);
    s->ringIn += take;
    s->dropping = take < length;
    s->lost += (length - take) / kEntryBytes;
    s->entries += length / kEntryBytes;
    s->changed.notify_all();
}

// ---- the file: slots and the writer ---------------------------------------------------------

uint8_t *Slot(StreamEngine *s, uint64_t read)
{
    return s->readBuffers + (read % s->slots) * s->slotBytes;
}

// The reads QueueStreamReads would queue now (every free record, as far as the stream goes).
uint32_t ReadsToQueue(const StreamEngine *s)
{
    uint64_t free = s->queue.records - s->queue.queued;
    if (s->queue.bytesLeft != UINT64_MAX) {
        uint64_t left = (s->queue.bytesLeft + s->queue.readBytes - 1) / s->queue.readBytes;
        free = left < free ? left : free;
    }
    return static_cast<uint32_t>(free);
}

// Queues reads into the free records. To a file each goes into its slot, so the reads are queued
// only once every slot they need has been written (the worker waits for the writer meanwhile).
// Returns the driver's status; *waiting is true when the slots were not free.
uint32_t QueueReads(StreamEngine *s, bool *waiting)
{
    *waiting = false;
    uint32_t reads = ReadsToQueue(s);
    if (reads == 0) {
        return FT3_OK;
    }
    if (s->toFile) {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->readsQueued + reads > s->readsWritten + s->slots) {
            *waiting = true;
            return FT3_OK;
        }
        for (uint64_t q = s->readsQueued; q < s->readsQueued + reads; ++q) {
            s->queue.reads[q % s->queue.records].buffer = Slot(s, q);
        }
    }
    uint32_t before = s->queue.queued;
    uint32_t ftStatus = QueueStreamReads(&s->queue);
    s->readsQueued += s->queue.queued - before;
    return ftStatus;
}

void HandToWriter(StreamEngine *s, uint64_t whole)
{
    std::lock_guard<std::mutex> lock(s->mutex);
    s->slotLength[s->readsCollected % s->slots] = static_cast<uint32_t>(whole);
    ++s->readsCollected;
    s->entries += whole / kEntryBytes;
    s->changed.notify_all();
}

// Writes past the page cache from here on, where the system can. Through the cache, a busy
// machine's writer and the kernel's write-back fell behind 400 MB/s after about 1.8 GB on a
// disk that takes 3.5 GB/s uncached; uncached, the same load left at most 2 MiB waiting.
void WriteUncached(StreamEngine *s)
{
#if defined(__linux__)
    int fd = fileno(s->file);
    int flags = fcntl(fd, F_GETFL);
    s->uncached = flags != -1 && fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
#elif defined(__APPLE__)
    s->uncached = fcntl(fileno(s->file), F_NOCACHE, 1) == 0;
#else
    (void)s;
#endif
}

#ifndef _WIN32
// Back to writes through the page cache, for a write the uncached path cannot take.
void WriteCached(StreamEngine *s)
{
#if defined(__linux__)
    int fd = fileno(s->file);
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) {
        fcntl(fd, F_SETFL, flags & ~O_DIRECT);
    }
#endif
    s->uncached = false;
}
#endif

// Writes LENGTH bytes and returns how many reached the file (fewer: errno says why). A write
// the uncached path cannot take (a read's end that is not a whole block, a file system that
// refuses) goes through the cache, and so does the rest of the stream.
size_t WriteToFile(StreamEngine *s, const uint8_t *bytes, size_t length)
{
#ifdef _WIN32
    return std::fwrite(bytes, 1, length, s->file);
#else
    int fd = fileno(s->file);
    size_t done = 0;
    while (done < length) {
        size_t chunk = length - done;
#if defined(__linux__)
        // A block-aligned head goes uncached; a tail of less than a block, or anything on an
        // unaligned offset or buffer, through the cache.
        if (s->uncached) {
            bool aligned = (reinterpret_cast<uintptr_t>(bytes + done) | (s->bytesWritten + done)) %
                               kUncachedAlign ==
                           0;
            if (aligned && chunk >= kUncachedAlign) {
                chunk -= chunk % kUncachedAlign;
            } else {
                WriteCached(s);
            }
        }
#endif
        ssize_t n = write(fd, bytes + done, chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && s->uncached) {
            // Whatever the uncached path refused (EINVAL, EOPNOTSUPP on some file systems) is
            // tried once more through the cache, which reports a full disk as such.
            WriteCached(s);
            continue;
        }
        if (n <= 0) {
            return done;
        }
        done += static_cast<size_t>(n);
    }
    return done;
#endif
}

void RunWriter(StreamEngine *s)
{
    for (;;) {
        uint64_t read = 0, reads = 0;
        size_t length = 0;
        {
            std::unique_lock<std::mutex> lock(s->mutex);
            s->changed.wait(lock,
                            [s] { return s->readsWritten < s->readsCollected || s->producerDone; });
            if (s->readsWritten == s->readsCollected) {
                return;
            }
            read = s->readsWritten;
            // Full slots that follow each other in memory go in one write.
            reads = 1;
            length = s->slotLength[read % s->slots];
            while (reads < kSlotsPerWrite && read + reads < s->readsCollected &&
                   (read + reads) % s->slots != 0 &&
                   s->slotLength[(read + reads - 1) % s->slots] == s->slotBytes) {
                length += s->slotLength[(read + reads) % s->slots];
                ++reads;
            }
        }
        size_t written = WriteToFile(s, Slot(s, read), length);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->bytesWritten += written;
        if (written != length) {
            // A full disk, a file gone: the entries written stay, the stream ends here.
            Note(s, "   ---- supstream: writing %s failed (%s); the stream was ended! ----\n",
                 s->path.c_str(), std::strerror(errno));
            s->writerFailed = true;
            s->stopRequested = true;
            s->changed.notify_all();
            return;
        }
        s->readsWritten += reads;
        s->changed.notify_all();
    }
}

// Takes a collected read's whole entries into the ring or to the writer.
void Deliver(StreamEngine *s, const uint8_t *bytes, uint32_t count)
{
    uint64_t whole = count - count % kEntryBytes;
    if (s->toFile) {
        HandToWriter(s, whole);
    } else if (whole > 0) {
        PutInRing(s, bytes, whole);
    }
}

// Cuts a regular file to the whole entries it holds (a failed write may end inside one) and
// returns how many; for a device or pipe, the whole entries written to it.
uint64_t CutToWholeEntries(StreamEngine *s)
{
    if (!s->sideFile) {
        return s->bytesWritten / kEntryBytes;
    }
    std::fflush(s->file);
    struct stat about;
    if (fstat(fileno(s->file), &about) != 0) {
        return s->bytesWritten / kEntryBytes;
    }
    uint64_t size = static_cast<uint64_t>(about.st_size);
    if (size % kEntryBytes != 0) {
#ifdef _WIN32
        _chsize_s(_fileno(s->file), static_cast<__int64>(size - size % kEntryBytes));
#else
        if (ftruncate(fileno(s->file), static_cast<off_t>(size - size % kEntryBytes)) != 0) {
            Note(s, "   ---- supstream: %s could not be cut to whole entries (%s)! ----\n",
                 s->path.c_str(), std::strerror(errno));
        }
#endif
    }
    return size / kEntryBytes;
}

// Ends the data file and the side file once the writer has been joined.
void FinishFile(StreamEngine *s, double seconds)
{
    s->entries = CutToWholeEntries(s);
    if (std::fclose(s->file) != 0 && !s->writerFailed) {
        Note(s, "   ---- supstream: closing %s failed (%s)! ----\n", s->path.c_str(),
             std::strerror(errno));
        EndWith(s, kStreamEndedError, 0);
    }
    s->file = nullptr;
    if (!s->sideFile) {
        return;
    }
    char endUtc[40];
    FormatUtcNow(endUtc, sizeof endUtc);
    if (!WriteStreamSideFile(*s, endUtc, seconds)) {
        Note(s, "   ---- supstream: writing %s.json failed (%s)! ----\n", s->path.c_str(),
             std::strerror(errno));
    }
}

// ---- the worker ---------------------------------------------------------------------------

// At a stop: the queued reads are aborted and each collected in order with the entries it had
// received, whatever the abort answered: a driver whose abort failed still ends its reads as
// they fill, and what is still queued after a while is aborted once more and kept too.
void KeepWhatArrived(StreamEngine *s)
{
    for (int attempt = 0; attempt < 2 && s->queue.queued > 0; ++attempt) {
        AbortStreamReads(&s->queue);
        EngineClock::time_point giveUp =
            EngineClock::now() + std::chrono::milliseconds(kAbortWaitMilliseconds);
        while (s->queue.queued > 0 && EngineClock::now() < giveUp) {
            const uint8_t *bytes = nullptr;
            uint32_t count = 0;
            if (CollectStreamRead(&s->queue, &bytes, &count) == FT3_IO_INCOMPLETE) {
                std::this_thread::sleep_for(kPollInterval);
                continue;
            }
            Deliver(s, bytes, count);
        }
    }
}

void EndShort(StreamEngine *s, bool hostBehind, bool diskBehind)
{
    uint64_t entries = s->entries.load();
    if (diskBehind) {
        Note(s,
             "   ---- supstream: the disk fell behind the stream to %s: no read was queued and "
             "the device's FIFO overflowed; the stream ended after %llu entries! ----\n",
             s->path.c_str(), Ull(entries));
    } else if (hostBehind) {
        Note(s,
             "   ---- supstream: the host fell behind: no read was queued and the device's FIFO "
             "overflowed; the stream ended after %llu entries! ----\n",
             Ull(entries));
    } else {
        Note(s, "   ---- supstream: the stream ended after %llu entries! ----\n", Ull(entries));
    }
    EndWith(s, hostBehind ? kStreamEndedOverrun : kStreamEndedShort, 0);
}

void RunWorker(StreamEngine *s)
{
    EngineClock::time_point headSince = EngineClock::now();
    EngineClock::time_point slotsSince{};
    bool waitingForSlots = false;
    // The read queued first after the queue may have run dry: the start (the reads are queued
    // only after the stream request), or a pass that found every queued read complete. A short
    // read soon after it may be the device's FIFO overflowing while the host was away.
    bool ranDry = true, dryForDisk = false;
    uint64_t dryRead = 0;
    uint64_t collected = 0;  // reads collected, in queue order
    while (s->ended.load() == kStreamRunning) {
        if (s->stopRequested) {
            EndWith(s, s->writerFailed ? kStreamEndedError : kStreamEndedStopped, 0);
            if (!s->writerFailed) {
                KeepWhatArrived(s);
            }
            break;
        }
        uint32_t queuedBefore = s->queue.queued;
        uint32_t completed = 0;
        bool ending = false;
        while (s->queue.queued > 0) {
            const uint8_t *bytes = nullptr;
            uint32_t count = 0;
            uint32_t length = s->queue.reads[s->queue.head].length;
            uint32_t ftStatus = CollectStreamRead(&s->queue, &bytes, &count);
            if (ftStatus == FT3_IO_INCOMPLETE) {
                break;
            }
            ++completed;
            headSince = EngineClock::now();
            Deliver(s, bytes, count);
            uint64_t read = collected++;
            if (ftStatus != FT3_OK) {
                bool timedOut = ftStatus == FT3_TIMEOUT;
                if (timedOut) {
                    Note(s,
                         "   ---- supstream: the device sent nothing within the pipe's time-out "
                         "(ftStatus: %u)! ----\n",
                         static_cast<unsigned>(ftStatus));
                } else {
                    Note(s,
                         "   ---- supstream: the driver failed the stream (ftStatus: %u)! ----\n",
                         static_cast<unsigned>(ftStatus));
                }
                EndWith(s, timedOut ? kStreamEndedTimeout : kStreamEndedError, ftStatus);
                ending = true;
                break;
            }
            if (count < length) {
                // A FIFO that overflowed stops the device, which then sends only the entries it
                // held, at most one FIFO: a read asking for more and ending short with that much
                // or less. A short read with more came from a device that was still acquiring,
                // so it ended the stream itself.
                bool drained = length > kFifoBytes && count <= kFifoBytes;
                bool behind = ranDry && drained && read < dryRead + s->queue.records;
                EndShort(s, behind, behind && dryForDisk);
                ending = true;
                break;
            }
            if (s->queue.queued == 0 && s->queue.bytesLeft == 0) {
                EndWith(s, kStreamEndedCount, 0);
                ending = true;
                break;
            }
            // To memory each read is queued again at once; a file's wait for their slots.
            bool waiting = false;
            ftStatus = QueueReads(s, &waiting);
            if (ftStatus != FT3_OK) {
                Note(s, "   ---- supstream: the driver refused a read (ftStatus: %u)! ----\n",
                     static_cast<unsigned>(ftStatus));
                EndWith(s, kStreamEndedError, ftStatus);
                ending = true;
                break;
            }
            if (completed % queuedBefore == 0) {
                // Every read queued when the worker looked had been filled, and so had each read
                // it queued again since, a queue's depth of them: the device may have had
                // nowhere to send for a while. (At the full rate this pass never ends, so it is
                // marked again each time.)
                ranDry = true;
                dryForDisk = waiting || waitingForSlots;
                dryRead = collected;
            }
        }
        if (ending) {
            break;
        }
        if (s->queue.queued < s->queue.records) {
            bool waiting = false;
            uint32_t ftStatus = QueueReads(s, &waiting);
            if (ftStatus != FT3_OK) {
                Note(s, "   ---- supstream: the driver refused a read (ftStatus: %u)! ----\n",
                     static_cast<unsigned>(ftStatus));
                EndWith(s, kStreamEndedError, ftStatus);
                break;
            }
            if (waiting && !waitingForSlots) {
                slotsSince = EngineClock::now();
            }
            waitingForSlots = waiting;
            if (waiting && EngineClock::now() - slotsSince > kDiskWaitLimit) {
                Note(s,
                     "   ---- supstream: the disk did not keep up with the stream to %s; it "
                     "was ended after %llu entries! ----\n",
                     s->path.c_str(), Ull(s->entries.load()));
                EndWith(s, kStreamEndedOverrun, 0);
                break;
            }
        }
        if (s->queue.queued > 0 &&
            EngineClock::now() - headSince > std::chrono::milliseconds(kReadWaitMilliseconds)) {
            Note(s, "   ---- supstream: no read ended within %llu ms; the stream was ended! ----\n",
                 Ull(kReadWaitMilliseconds));
            EndWith(s, kStreamEndedTimeout, kStatusStreamTimeout);
            break;
        }
        if (s->queue.queued == 0) {
            headSince = EngineClock::now();
        }
        std::unique_lock<std::mutex> lock(s->mutex);
        s->changed.wait_for(lock, kPollInterval, [s] { return s->stopRequested.load(); });
    }
    // What is still queued is aborted; the reads the link collects while closing bring nothing
    // more (a stop has collected them already).
    if (!CloseStreamQueue(&s->queue, kAbortWaitMilliseconds)) {
        // The driver may still write into the buffers: they are never given back.
        s->buffersKept = true;
    }
    EngineClock::time_point end = EngineClock::now();
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->producerDone = true;
        s->changed.notify_all();
    }
    if (s->writer.joinable()) {
        s->writer.join();
    }
    if (s->toFile) {
        FinishFile(s, std::chrono::duration<double>(end - s->started).count());
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    s->finished = end;
    s->done = true;
    s->changed.notify_all();
}

void FreeBuffers(StreamEngine *s)
{
    std::free(s->readBuffers);
    std::free(s->slotLength);
    s->readBuffers = nullptr;
    s->slotLength = nullptr;
}

}  // namespace

const char *StreamEndingName(int ending)
{
    return ending >= 0 && ending <= kStreamEndedOverrun ? kEndingNames[ending] : "";
}

StreamPrepareResult PrepareStream(StreamEngine *s, const StreamRequest &request)
{
    s->handle = request.handle;
    s->setup = request.setup;
    s->count = request.count;
    s->path = request.path;
    s->toFile = !s->path.empty();
    s->sideFile = false;
    s->description.clear();
    s->serialNumber.clear();
    s->startUtc[0] = '\0';
    s->file = nullptr;
    s->queue = StreamQueue{};
    s->readsQueued = s->readsCollected = s->readsWritten = s->bytesWritten = 0;
    s->ringIn = s->ringOut = s->readPosition = 0;
    s->blockHead = s->blockCount = 0;
    s->dropping = false;
    s->producerDone = false;
    s->writerFailed = false;
    s->stopRequested = false;
    s->done = false;
    s->entries = 0;
    s->lost = 0;
    s->ended = kStreamRunning;
    s->status = 0;
    s->message[0] = '\0';
    s->buffersKept = false;

    // A bounded stream takes no more reads, nor larger ones, than it has entries for.
    uint64_t streamBytes = s->count == UINT64_MAX ? UINT64_MAX : s->count * kEntryBytes;
    uint64_t reads = streamBytes == UINT64_MAX
                         ? UINT64_MAX
                         : (streamBytes + kStreamReadBytes - 1) / kStreamReadBytes;
    s->slotBytes =
        streamBytes < kStreamReadBytes ? static_cast<uint32_t>(streamBytes) : kStreamReadBytes;
    uint64_t slots = kStreamQueuedReads;
    uint64_t ringBytes = request.ringEntries * kEntryBytes;
    if (s->toFile) {
        // The file's ring is made of read buffers: the reads queued and those waiting for the disk.
        slots += (ringBytes + kStreamReadBytes - 1) / kStreamReadBytes;
    }
    s->slots = static_cast<uint32_t>(reads < slots ? reads : slots);
    size_t bufferBytes = size_t{s->slots} * s->slotBytes;
#ifdef _WIN32
    s->readBuffers = static_cast<uint8_t *>(std::malloc(bufferBytes));
#else
    // On a block boundary, so that a file's slots can be written uncached.
    void *buffers = nullptr;
    s->readBuffers = posix_memalign(&buffers, kUncachedAlign, bufferBytes) == 0
                         ? static_cast<uint8_t *>(buffers)
                         : nullptr;
#endif
    s->slotLength = static_cast<uint32_t *>(std::calloc(s->slots, sizeof(uint32_t)));
    s->ringBytes = s->toFile ? 0 : ringBytes;
    s->ring =
        s->toFile ? nullptr : static_cast<uint8_t *>(std::malloc(static_cast<size_t>(ringBytes)));
    if (s->readBuffers == nullptr || s->slotLength == nullptr ||
        (!s->toFile && s->ring == nullptr)) {
        FreeStream(s);
        return kPrepareNoMemory;
    }
    // Every page in place now: a page first touched while the stream runs costs the worker a
    // fault, and at 400 MB/s a large ring's faults alone fell behind the bridge.
    std::memset(s->readBuffers, 0, bufferBytes);
    if (s->ring != nullptr) {
        std::memset(s->ring, 0, static_cast<size_t>(ringBytes));
    }
    if (!s->toFile) {
        return kPrepared;
    }

    // Never over an earlier acquisition or its side file: a file of either name is refused. A
    // device or a pipe the name leads to is written to as it is (never opened to be read, which
    // would wait for a writer) and gets no side file. A name stat cannot describe is tried by
    // opening it.
    struct stat about;
    bool described = stat(s->path.c_str(), &about) == 0;
    bool existing = described && S_ISREG(about.st_mode);
    if (!described) {
        FILE *opened = std::fopen(s->path.c_str(), "rb");
        existing = opened != nullptr;
        if (opened != nullptr) {
            std::fclose(opened);
        }
    }
    if (existing) {
        FreeStream(s);
        return kPrepareFileExists;
    }
    s->sideFile = !described;
    struct stat aboutSide;
    if (s->sideFile && stat((s->path + ".json").c_str(), &aboutSide) == 0) {
        FreeStream(s);
        return kPrepareSideFileExists;
    }
    s->file = std::fopen(s->path.c_str(), "wb");
    if (s->file == nullptr) {
        int reason = errno;
        FreeStream(s);
        errno = reason;
        return kPrepareCannotCreate;
    }
    // Whole reads go to the file as they are: the library's buffer would only copy them again,
    // and would hide how much reached the file when a write fails.
    std::setvbuf(s->file, nullptr, _IONBF, 0);
    s->uncached = false;
    if (s->sideFile) {
        WriteUncached(s);
    }
    return kPrepared;
}

bool WriteStreamSideFile(const StreamEngine &s, const char *endUtc, double seconds)
{
    std::string name = s.path;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    std::string text;
    try {
        nlohmann::ordered_json side;
        side["format"] = "ftbridge supstream";
        side["format_version"] = 1;
        side["data_file"] = AsUtf8(name);
        side["word_type"] = "uint16";
        side["byte_order"] = "little-endian";
        side["words_per_entry"] = kWordsPerEntry;
        side["bytes_per_entry"] = kEntryBytes;
        side["setup"] = s.setup;
        side["count"] = nullptr;
        if (s.count != UINT64_MAX) {
            side["count"] = s.count;
        }
        side["bridge"] = {{"description", AsUtf8(s.description)},
                          {"serial_number", AsUtf8(s.serialNumber)}};
        side["start_utc"] = s.startUtc;
        side["end_utc"] = endUtc;
        side["entries"] = s.entries.load();
        side["seconds"] = seconds;
        side["ended"] = StreamEndingName(s.ended.load());
        side["status"] = s.status.load();
        text = side.dump(2) + "\n";
    } catch (const std::exception &) {
        return false;
    }
    FILE *out = std::fopen((s.path + ".json").c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written;
}

uint32_t OpenStreamReads(StreamEngine *s)
{
    uint8_t *buffers[kMaxStreamReads];
    uint32_t records = s->slots < kStreamQueuedReads ? s->slots : kStreamQueuedReads;
    for (uint32_t i = 0; i < records; ++i) {
        buffers[i] = s->readBuffers + size_t{i} * s->slotBytes;
    }
    uint64_t streamBytes = s->count == UINT64_MAX ? UINT64_MAX : s->count * kEntryBytes;
    return OpenStreamQueue(&s->queue, s->handle, buffers, records, s->slotBytes, streamBytes);
}

uint32_t RunStream(StreamEngine *s)
{
    s->started = EngineClock::now();
    FormatUtcNow(s->startUtc, sizeof s->startUtc);
    bool waiting = false;
    uint32_t ftStatus = QueueReads(s, &waiting);
    if (ftStatus != FT3_OK) {
        return ftStatus;
    }
    // std::thread reports a thread the system cannot start by throwing: the one place here that
    // catches, so that the stream is undone.
    try {
        if (s->toFile) {
            s->writer = std::thread(RunWriter, s);
        }
        s->worker = std::thread(RunWorker, s);
    } catch (const std::system_error &) {
        if (s->writer.joinable()) {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->producerDone = true;
            s->changed.notify_all();
        }
        if (s->writer.joinable()) {
            s->writer.join();
        }
        return kStreamThreadFailed;
    }
    return FT3_OK;
}

void AbandonStream(StreamEngine *s)
{
    if (s->queue.records > 0 && !CloseStreamQueue(&s->queue, kAbortWaitMilliseconds)) {
        s->buffersKept = true;
    }
    if (s->file != nullptr) {
        std::fclose(s->file);
        s->file = nullptr;
        if (s->sideFile) {
            std::remove(s->path.c_str());
            std::remove((s->path + ".json").c_str());
        }
    }
    s->done = true;
    FreeStream(s);
}

void RequestStreamStop(StreamEngine *s)
{
    std::lock_guard<std::mutex> lock(s->mutex);
    s->stopRequested = true;
    s->changed.notify_all();
}

bool AwaitStream(StreamEngine *s, std::chrono::milliseconds waitLimit)
{
    std::unique_lock<std::mutex> lock(s->mutex);
    bool ended = s->changed.wait_for(lock, waitLimit, [s] { return s->done.load(); });
    lock.unlock();
    if (ended && s->worker.joinable()) {
        s->worker.join();
    }
    return ended;
}

bool ReapStream(StreamEngine *s)
{
    if (s->done && s->worker.joinable()) {
        s->worker.join();
    }
    return s->done && !s->worker.joinable();
}

void ReleaseStreamBuffers(StreamEngine *s)
{
    if (s->buffersKept) {
        return;
    }
    FreeBuffers(s);
    if (s->ring == nullptr) {
        return;
    }
    uint64_t unread = s->ringIn - s->ringOut;
    if (unread == 0) {
        std::free(s->ring);
        s->ring = nullptr;
        s->ringBytes = 0;
        s->ringIn = s->ringOut = 0;
        return;
    }
    uint8_t *left = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(unread)));
    if (left == nullptr) {
        return;  // no memory for the smaller copy: the ring stays as it is
    }
    uint64_t at = s->ringOut % s->ringBytes;
    uint64_t first = unread < s->ringBytes - at ? unread : s->ringBytes - at;
    std::memcpy(left, s->ring + at, static_cast<size_t>(first));
    std::memcpy(left + first, s->ring, static_cast<size_t>(unread - first));
    std::free(s->ring);
    for (uint32_t k = 0; k < s->blockCount; ++k) {
        s->blocks[(s->blockHead + k) % kMaxStreamBlocks].ringAt -= s->ringOut;
    }
    s->ring = left;
    s->ringBytes = unread;
    s->ringIn = unread;
    s->ringOut = 0;
}

void FreeStream(StreamEngine *s)
{
    if (s->buffersKept) {
        return;
    }
    FreeBuffers(s);
    std::free(s->ring);
    s->ring = nullptr;
    s->ringBytes = 0;
    s->ringIn = s->ringOut = 0;
}

StreamStatus ReadStreamStatus(StreamEngine *s)
{
    StreamStatus out{};
    bool done = s->done.load();
    EngineClock::time_point end = done ? s->finished : EngineClock::now();
    out.running = !done;
    out.entries = s->entries.load();
    out.seconds = std::chrono::duration<double>(end - s->started).count();
    out.ended = done ? s->ended.load() : kStreamRunning;
    out.status = done ? s->status.load() : 0;
    out.lost = s->lost.load();
    return out;
}

uint64_t StreamUnread(StreamEngine *s)
{
    std::lock_guard<std::mutex> lock(s->mutex);
    return (s->ringIn - s->ringOut) / kEntryBytes;
}

StreamSpan TakeStreamSpan(StreamEngine *s, uint64_t maxEntries)
{
    StreamSpan span{};
    std::lock_guard<std::mutex> lock(s->mutex);
    span.position = s->readPosition;
    if (s->ring == nullptr) {
        return span;
    }
    if (s->blockCount > 0 && s->blocks[s->blockHead].ringAt == s->ringOut) {
        s->readPosition = s->blocks[s->blockHead].position;
        s->blockHead = (s->blockHead + 1) % kMaxStreamBlocks;
        --s->blockCount;
    }
    uint64_t available = (s->ringIn - s->ringOut) / kEntryBytes;
    if (s->blockCount > 0) {
        uint64_t toGap = (s->blocks[s->blockHead].ringAt - s->ringOut) / kEntryBytes;
        available = toGap < available ? toGap : available;
    }
    span.entries = maxEntries < available ? maxEntries : available;
    span.position = s->readPosition;
    uint64_t bytes = span.entries * kEntryBytes;
    uint64_t at = s->ringOut % s->ringBytes;
    span.piece[0] = s->ring + at;
    span.pieceBytes[0] = bytes < s->ringBytes - at ? bytes : s->ringBytes - at;
    span.piece[1] = s->ring;
    span.pieceBytes[1] = bytes - span.pieceBytes[0];
    return span;
}

void ConsumeStreamSpan(StreamEngine *s, const StreamSpan &span)
{
    std::lock_guard<std::mutex> lock(s->mutex);
    s->ringOut += span.entries * kEntryBytes;
    s->readPosition += span.entries;
    s->changed.notify_all();
    if (s->done && s->ringOut == s->ringIn && !s->buffersKept && s->readBuffers == nullptr) {
        // A stopped stream's last entries have been read: what held them goes.
        std::free(s->ring);
        s->ring = nullptr;
        s->ringBytes = 0;
        s->ringIn = s->ringOut = 0;
    }
}
