// supstream: a USB 3 acquisition of any length, streamed in the background to a file or to a
// bounded ring in memory.
//   [ok, id] = supstream('start', handle, setup, count, file)
//   [ok, id] = supstream('start', handle, setup, count, file, ringEntries)
//   s = supstream('status', id)
//   [ok, w0, w1, w2, w3] = supstream('read', id, n)
//   s = supstream('stop', id)
// 'start' runs on the host's thread: the overlapped records, supflow's short set-up, the stream
// request and the first reads, so that any failure before the stream runs is reported at once and
// leaves nothing running. A worker thread then collects each read in turn and queues the next
// (the link's stream queue), hands the entries to the ring and ends the stream; for a file, a
// writer thread drains the ring into the file, so that a slow disk never holds back the reads.
// Neither thread calls the host: they fill the stream's counters and a message that the host's
// next 'status' or 'stop' prints. The table of streams is the plug-in's one piece of state; the
// plug-in stays loaded while a stream runs (mexLock), and the host's exit stops every stream and
// closes its file (mexAtExit).
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include "acquisition_setup.h"
#include "conversions.h"
#include "device_list.h"
#include "host.h"
#include "host_input.h"
#include "usb3_link.h"

namespace {

constexpr const char *kCommand = "supstream";

// Reads of 1 MiB, eight kept queued: 8 MiB the device can send into while the worker is away,
// 20 ms at the bridge's 400 MB/s, on top of the device's own FIFO.
constexpr uint32_t kReadBytes = 1u << 20;
constexpr uint32_t kQueuedReads = 8;
// The ring: 5,242,880 entries (40 MiB) by default, more than a second at 40 MB/s.
constexpr uint64_t kDefaultRingEntries = 5242880;
constexpr uint64_t kMinRingEntries = kReadBytes / kEntryBytes;
constexpr uint64_t kMaxRingEntries = uint64_t{1} << 29;  // 4 GiB
// Counts beyond this are not exact in a host double; Inf streams until stopped.
constexpr double kMaxCount = 9007199254740992.0;  // 2^53
constexpr size_t kMaxStreams = 32;
// How often the worker asks about the oldest read while it is still coming, and how long it
// waits for one read at most (10 s for the device to start, then the floor of 1,000 entries a
// second that supflow's wait allows): no wait of the worker is unbounded.
constexpr auto kPollInterval = std::chrono::microseconds(200);
constexpr uint64_t kReadWaitMilliseconds = 10000 + kReadBytes / kEntryBytes;
// The driver ends aborted reads at once; one that has not within this time may never.
constexpr uint64_t kAbortWaitMilliseconds = 1000;
// How long the worker waits for room in a file stream's ring before it gives the disk up.
constexpr auto kDiskWaitLimit = std::chrono::seconds(5);
// How long 'stop' and the host's exit wait for a worker to end.
constexpr auto kStopWaitLimit = std::chrono::seconds(10);
constexpr size_t kWriteChunkBytes = 4u << 20;

using Clock = std::chrono::steady_clock;

enum Ended : int {
    kRunning = 0,
    kEndedCount,
    kEndedStopped,
    kEndedShort,
    kEndedTimeout,
    kEndedError,
    kEndedOverrun
};
const char *const kEndedNames[] = {"", "count", "stopped", "short", "timeout", "error", "overrun"};

struct Stream {
    bool used = false;
    uint64_t id = 0;
    FT_HANDLE handle = nullptr;
    uint32_t setup = 0;
    uint64_t count = 0;  // entries; UINT64_MAX = until stopped
    bool toFile = false;
    std::string path;
    std::string description, serialNumber;
    char startUtc[40] = {};
    Clock::time_point started{};
    FILE *file = nullptr;

    // The stream queue and its buffers; kept for good when the driver never ended a read.
    StreamQueue queue{};
    uint8_t *readBuffers = nullptr;

    // The ring of entries the worker fills and 'read' or the writer drains (bytes, under mutex).
    uint8_t *ring = nullptr;
    uint64_t ringBytes = 0;
    uint64_t ringIn = 0, ringOut = 0;
    bool producerDone = false;  // no more entries will come into the ring
    std::atomic<bool> writerFailed{false};

    std::mutex mutex;
    std::condition_variable changed;  // ring, stop request, end
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> done{false};  // the worker has ended (set last)
    std::atomic<uint64_t> entries{0};
    std::atomic<uint64_t> lost{0};
    std::atomic<int> ended{kRunning};
    std::atomic<uint32_t> status{0};
    Clock::time_point finished{};  // valid once done
    char message[768] = {};        // for the next status or stop; written before done
    std::mutex messageMutex;       // the worker and the writer may both have a reason to give
    bool messageShown = false;
    bool buffersKept = false;
    bool stopped = false;  // 'stop' has ended it (or it was reaped after its end)
    std::thread worker, writer;
};

// The one piece of state: the streams, the next id and whether the plug-in is locked.
Stream gStreams[kMaxStreams];
uint64_t gNextId = 1;
bool gLocked = false;
bool gExitRegistered = false;

// ---- the side file ------------------------------------------------------------------------

// Appends text as a JSON string: quotes, backslashes and control characters escaped, valid UTF-8
// kept as it is, any other byte taken as Latin-1.
void AppendJsonString(std::string *out, const char *text, size_t length)
{
    out->push_back('"');
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t i = 0;
    while (i < length) {
        unsigned char c = bytes[i];
        char escape[8];
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out->append(escape);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // A whole UTF-8 sequence (no overlong forms, no surrogates), or one Latin-1 byte.
        size_t need = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        bool valid = need > 0 && i + need < length;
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
            out->append(text + i, need + 1);
            i += need + 1;
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out->append(escape);
            ++i;
        }
    }
    out->push_back('"');
}

void AppendJsonString(std::string *out, const std::string &text)
{
    AppendJsonString(out, text.data(), text.size());
}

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

// Writes <file>.json: what the data file holds and how the stream went so far. Called on the
// host's thread at the start and on the worker's at the end; returns false when it could not be
// written.
bool WriteSideFile(const Stream &s, const char *endUtc, double seconds)
{
    std::string json = "{\n  \"format\": \"ftbridge supstream\",\n  \"format_version\": 1,\n";
    std::string name = s.path;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    json += "  \"data_file\": ";
    AppendJsonString(&json, name);
    json += ",\n  \"word_type\": \"uint16\",\n  \"byte_order\": \"little-endian\",\n"
            "  \"words_per_entry\": 4,\n  \"bytes_per_entry\": 8,\n";
    char number[96];
    std::snprintf(number, sizeof number, "  \"setup\": %u,\n", static_cast<unsigned>(s.setup));
    json += number;
    if (s.count == UINT64_MAX) {
        json += "  \"count\": null,\n";
    } else {
        std::snprintf(number, sizeof number, "  \"count\": %llu,\n",
                      static_cast<unsigned long long>(s.count));
        json += number;
    }
    json += "  \"bridge\": {\"description\": ";
    AppendJsonString(&json, s.description);
    json += ", \"serial_number\": ";
    AppendJsonString(&json, s.serialNumber);
    json += "},\n  \"start_utc\": ";
    AppendJsonString(&json, s.startUtc, std::strlen(s.startUtc));
    json += ",\n  \"end_utc\": ";
    AppendJsonString(&json, endUtc, std::strlen(endUtc));
    std::snprintf(number, sizeof number, ",\n  \"entries\": %llu,\n  \"seconds\": %.6f,\n",
                  static_cast<unsigned long long>(s.entries.load()), seconds);
    json += number;
    json += "  \"ended\": ";
    json += std::string("\"") + kEndedNames[s.ended.load()] + "\"";
    std::snprintf(number, sizeof number, ",\n  \"status\": %u\n}\n",
                  static_cast<unsigned>(s.status.load()));
    json += number;

    std::string sidePath = s.path + ".json";
    FILE *side = std::fopen(sidePath.c_str(), "wb");
    if (side == nullptr) {
        return false;
    }
    bool written = std::fwrite(json.data(), 1, json.size(), side) == json.size();
    return std::fclose(side) == 0 && written;
}

// ---- the worker and the writer (no host calls here) ---------------------------------------

// Keeps the first line that says why the stream ended, for the host's next status or stop.
#ifdef __GNUC__
__attribute__((format(printf, 2, 3)))
#endif
void Note(Stream *s, const char *format, ...)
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

void EndWith(Stream *s, int ended, uint32_t status)
{
    int running = kRunning;
    if (s->ended.compare_exchange_strong(running, ended)) {
        s->status = status;
    }
}

// Drains the ring into the file until the worker has put in its last entries.
void RunWriter(Stream *s)
{
    for (;;) {
        uint64_t at = 0, length = 0;
        {
            std::unique_lock<std::mutex> lock(s->mutex);
            while (s->ringIn == s->ringOut && !s->producerDone) {
                s->changed.wait_for(lock, std::chrono::milliseconds(100));
            }
            if (s->ringIn == s->ringOut) {
                return;
            }
            at = s->ringOut % s->ringBytes;
            length = s->ringIn - s->ringOut;
            if (length > s->ringBytes - at) {
                length = s->ringBytes - at;
            }
            if (length > kWriteChunkBytes) {
                length = kWriteChunkBytes;
            }
        }
        size_t written = std::fwrite(s->ring + at, 1, static_cast<size_t>(length), s->file);
        std::lock_guard<std::mutex> lock(s->mutex);
        if (written != length) {
            // A full disk, a file gone: the entries written stay, the stream ends here.
            Note(s, "   ---- supstream: writing %s failed (%s); the stream was ended! ----\n",
                 s->path.c_str(), std::strerror(errno));
            s->writerFailed = true;
            s->stopRequested = true;
            s->changed.notify_all();
            return;
        }
        s->ringOut += length;
        s->changed.notify_all();
    }
}

// Puts whole entries into the ring. A ring in memory that is full drops them (counted as lost);
// a file stream's waits for the writer, up to kDiskWaitLimit. Returns false when the stream
// must end (the writer failed, the disk did not keep up, or a stop came while waiting).
bool PutInRing(Stream *s, const uint8_t *bytes, uint64_t length, bool *waitedForDisk,
               bool evenWhenStopping = false)
{
    std::unique_lock<std::mutex> lock(s->mutex);
    Clock::time_point giveUp = Clock::now() + kDiskWaitLimit;
    while (length > 0) {
        uint64_t room = s->ringBytes - (s->ringIn - s->ringOut);
        if (room == 0) {
            if (!s->toFile) {
                s->lost += length / kEntryBytes;
                return true;
            }
            if (s->writerFailed || (s->stopRequested && !evenWhenStopping)) {
                return false;
            }
            *waitedForDisk = true;
            if (Clock::now() >= giveUp) {
                Note(s,
                     "   ---- supstream: the disk did not keep up with the stream to %s; it "
                     "was ended after %llu entries! ----\n",
                     s->path.c_str(), static_cast<unsigned long long>(s->ringIn / kEntryBytes));
                EndWith(s, kEndedOverrun, 0);
                return false;
            }
            s->changed.wait_for(lock, std::chrono::milliseconds(10));
            continue;
        }
        uint64_t at = s->ringIn % s->ringBytes;
        uint64_t piece = length < room ? length : room;
        if (piece > s->ringBytes - at) {
            piece = s->ringBytes - at;
        }
        std::memcpy(s->ring + at, bytes, static_cast<size_t>(piece));
        s->ringIn += piece;
        bytes += piece;
        length -= piece;
        s->changed.notify_all();
    }
    return true;
}

// Ends the side file and the data file once every entry is in it (the writer has been joined).
void FinishFile(Stream *s, double seconds)
{
    // What the file holds, which the side file and the status report from now on (fewer than
    // arrived only when writing failed).
    s->entries = s->ringOut / kEntryBytes;
    if (std::fclose(s->file) != 0 && !s->writerFailed) {
        Note(s, "   ---- supstream: closing %s failed (%s)! ----\n", s->path.c_str(),
             std::strerror(errno));
        EndWith(s, kEndedError, 0);
    }
    s->file = nullptr;
    char endUtc[40];
    FormatUtcNow(endUtc, sizeof endUtc);
    if (!WriteSideFile(*s, endUtc, seconds)) {
        Note(s, "   ---- supstream: writing %s.json failed (%s)! ----\n", s->path.c_str(),
             std::strerror(errno));
    }
}

// At a stop: the reads still queued are aborted and collected in order, and the entries they
// had received go into the ring like any others, so the stream keeps every entry that arrived.
void KeepWhatArrived(Stream *s, bool *waitedForDisk)
{
    AbortStreamReads(&s->queue);
    Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(kAbortWaitMilliseconds);
    while (s->queue.queued > 0 && Clock::now() < giveUp) {
        const uint8_t *bytes = nullptr;
        uint32_t count = 0;
        if (CollectStreamRead(&s->queue, &bytes, &count) == FT3_IO_INCOMPLETE) {
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        uint64_t whole = count - count % kEntryBytes;
        if (whole > 0) {
            s->entries += whole / kEntryBytes;
            PutInRing(s, bytes, whole, waitedForDisk, true);
        }
    }
}

void RunWorker(Stream *s)
{
    bool waitedForDisk = false;
    Clock::time_point headSince = Clock::now();
    while (s->ended.load() == kRunning) {
        if (s->stopRequested) {
            EndWith(s, s->writerFailed ? kEndedError : kEndedStopped, 0);
            if (!s->writerFailed) {
                KeepWhatArrived(s, &waitedForDisk);
            }
            break;
        }
        const uint8_t *bytes = nullptr;
        uint32_t count = 0;
        uint32_t length = s->queue.reads[s->queue.head].length;
        uint32_t ftStatus = CollectStreamRead(&s->queue, &bytes, &count);
        if (ftStatus == FT3_IO_INCOMPLETE) {
            if (Clock::now() - headSince > std::chrono::milliseconds(kReadWaitMilliseconds)) {
                Note(s,
                     "   ---- supstream: no read ended within %llu ms; the stream was ended! "
                     "----\n",
                     static_cast<unsigned long long>(kReadWaitMilliseconds));
                EndWith(s, kEndedTimeout, kStatusStreamTimeout);
                break;
            }
            std::unique_lock<std::mutex> lock(s->mutex);
            s->changed.wait_for(lock, kPollInterval, [s] { return s->stopRequested.load(); });
            continue;
        }
        headSince = Clock::now();
        uint64_t whole = count - count % kEntryBytes;
        if (whole > 0) {
            s->entries += whole / kEntryBytes;
            if (!PutInRing(s, bytes, whole, &waitedForDisk)) {
                EndWith(s, s->writerFailed ? kEndedError : kEndedStopped, 0);
                break;
            }
        }
        if (ftStatus != FT3_OK) {
            bool timedOut = ftStatus == FT3_TIMEOUT;
            if (timedOut) {
                Note(s,
                     "   ---- supstream: the device sent nothing within the pipe's time-out "
                     "(ftStatus: %u)! ----\n",
                     static_cast<unsigned>(ftStatus));
            } else {
                Note(s, "   ---- supstream: the driver failed the stream (ftStatus: %u)! ----\n",
                     static_cast<unsigned>(ftStatus));
            }
            EndWith(s, timedOut ? kEndedTimeout : kEndedError, ftStatus);
            break;
        }
        if (count < length) {
            // The device ended the stream; after the host fell behind, most likely by a FIFO
            // overflow it caused.
            Note(s, "   ---- supstream: %sthe stream ended after %llu entries! ----\n",
                 waitedForDisk ? "the disk fell behind and " : "",
                 static_cast<unsigned long long>(s->entries.load()));
            EndWith(s, waitedForDisk ? kEndedOverrun : kEndedShort, 0);
            break;
        }
        if (s->queue.queued == 0 && s->queue.bytesLeft == 0) {
            EndWith(s, kEndedCount, 0);
            break;
        }
        ftStatus = QueueStreamReads(&s->queue);
        if (ftStatus != FT3_OK) {
            Note(s, "   ---- supstream: the driver refused a read (ftStatus: %u)! ----\n",
                 static_cast<unsigned>(ftStatus));
            EndWith(s, kEndedError, ftStatus);
            break;
        }
    }
    if (!CloseStreamQueue(&s->queue, kAbortWaitMilliseconds)) {
        // The driver may still write into the buffers: they are never given back.
        s->buffersKept = true;
    }
    Clock::time_point end = Clock::now();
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

// ---- the table, on the host's thread ------------------------------------------------------

void ReleaseStream(Stream *s)
{
    if (s->buffersKept) {
        // The driver may still write into this slot's records and buffers: the slot is never
        // given to another stream (its status stays readable).
        return;
    }
    std::free(s->readBuffers);
    std::free(s->ring);
    s->readBuffers = nullptr;
    s->ring = nullptr;
    s->used = false;
    s->id = 0;
}

// Waits (bounded) for a worker that has been asked to stop, and joins it. False when it did not
// end in time: it is left running, the plug-in locked.
bool AwaitWorker(Stream *s)
{
    std::unique_lock<std::mutex> lock(s->mutex);
    bool ended = s->changed.wait_for(lock, kStopWaitLimit, [s] { return s->done.load(); });
    lock.unlock();
    if (ended && s->worker.joinable()) {
        s->worker.join();
    }
    return ended;
}

void RequestStop(Stream *s)
{
    std::lock_guard<std::mutex> lock(s->mutex);
    s->stopRequested = true;
    s->changed.notify_all();
}

// Joins the workers that have ended by themselves, and unlocks the plug-in once no stream is left
// that has not been stopped or ended.
void ReapAndUnlock()
{
    bool anyRunning = false;
    for (Stream &s : gStreams) {
        if (!s.used) {
            continue;
        }
        if (s.done && s.worker.joinable()) {
            s.worker.join();
        }
        if (!s.done || s.worker.joinable()) {
            anyRunning = true;
        }
    }
    if (gLocked && !anyRunning) {
        mexUnlock();
        gLocked = false;
    }
}

// The host is going: every stream is stopped and its file closed.
void StopAllAtExit()
{
    for (Stream &s : gStreams) {
        if (!s.used) {
            continue;
        }
        if (s.worker.joinable()) {
            RequestStop(&s);
            if (!AwaitWorker(&s)) {
                // A driver call that never returns: the process ends around it.
                s.worker.detach();
                continue;
            }
        }
        ReleaseStream(&s);
    }
}

Stream *FindStream(const mxArray *input)
{
    uint64_t id = static_cast<uint64_t>(ReadIntegerInput(input, kCommand, "id"));
    for (Stream &s : gStreams) {
        if (s.used && s.id == id && id != 0) {
            return &s;
        }
    }
    mexErrMsgIdAndTxt("supstream:unknownId", "supstream: no stream has this id.");
    return nullptr;
}

void ShowMessage(Stream *s)
{
    if (s->done && !s->messageShown && s->message[0] != '\0') {
        mexPrintf("%s", s->message);
        s->messageShown = true;
    }
}

mxArray *StatusStruct(Stream *s)
{
    static const char *const kFields[] = {"running", "entries", "bytes", "seconds", "rate",
                                          "ended",   "status",  "lost",  "file"};
    mxArray *out = mxCreateStructMatrix(1, 1, 9, const_cast<const char **>(kFields));
    bool done = s->done.load();
    Clock::time_point end = done ? s->finished : Clock::now();
    double seconds = std::chrono::duration<double>(end - s->started).count();
    double entries = static_cast<double>(s->entries.load());
    int ended = done ? s->ended.load() : kRunning;
    mxSetField(out, 0, "running", mxCreateLogicalScalar(!done));
    mxSetField(out, 0, "entries", mxCreateDoubleScalar(entries));
    mxSetField(out, 0, "bytes", mxCreateDoubleScalar(entries * kEntryBytes));
    mxSetField(out, 0, "seconds", mxCreateDoubleScalar(seconds));
    mxSetField(out, 0, "rate", mxCreateDoubleScalar(seconds > 0 ? entries / seconds : 0));
    mxSetField(out, 0, "ended", mxCreateString(kEndedNames[ended]));
    mxSetField(out, 0, "status", mxCreateDoubleScalar(done ? s->status.load() : 0));
    mxSetField(out, 0, "lost", mxCreateDoubleScalar(static_cast<double>(s->lost.load())));
    mxSetField(out, 0, "file", mxCreateString(s->path.c_str()));
    return out;
}

Stream *FreeSlot()
{
    for (Stream &s : gStreams) {
        if (!s.used) {
            return &s;
        }
    }
    // The stream stopped longest ago gives its place (ids only grow: the oldest is the lowest).
    Stream *oldest = nullptr;
    for (Stream &s : gStreams) {
        bool over = (s.stopped || (s.done && !s.worker.joinable())) && !s.buffersKept;
        if (over && (oldest == nullptr || s.id < oldest->id)) {
            oldest = &s;
        }
    }
    if (oldest != nullptr) {
        ReleaseStream(oldest);
    }
    return oldest;
}

// The bridge's description and serial number, from the driver's list, for the side file; left
// empty when the list cannot be read.
void DescribeBridge(Stream *s)
{
    D3xxDeviceRecord *records = nullptr;
    DeviceListRead read = ReadDeviceList(FT_CreateDeviceInfoList, FT_GetDeviceInfoList, &records);
    for (uint32_t i = 0; i < read.count; ++i) {
        if (records[i].ftHandle == DriverHandleValue(s->handle)) {
            char text[sizeof records[i].Description + 1];
            CopyTextField(text, records[i].Description, sizeof records[i].Description);
            s->description = text;
            CopyTextField(text, records[i].SerialNumber, sizeof records[i].SerialNumber);
            s->serialNumber = text;
            break;
        }
    }
    mxFree(records);
}

// Undoes a start that failed before its worker ran: the files made are removed.
void AbandonStart(Stream *s, bool filesMade)
{
    if (s->file != nullptr) {
        std::fclose(s->file);
        s->file = nullptr;
    }
    if (filesMade) {
        std::remove(s->path.c_str());
        std::remove((s->path + ".json").c_str());
    }
    if (s->queue.records > 0 && !CloseStreamQueue(&s->queue, kAbortWaitMilliseconds)) {
        s->buffersKept = true;
    }
    // Nothing runs in this slot (a slot kept for the driver's sake must not hold the lock).
    s->done = true;
    s->stopped = true;
    ReleaseStream(s);
}

void Start(int nrhs, const mxArray *prhs[], double *ok, double *id)
{
    FT_HANDLE handle = ReadDriverHandle(prhs[1], kCommand, "handle");
    uint32_t setup = Low32(ReadIntegerInput(prhs[2], kCommand, "setup"));
    const mxArray *countInput = prhs[3];
    bool endless = mxIsDouble(countInput) && !mxIsEmpty(countInput) && !mxIsComplex(countInput) &&
                   std::isinf(mxGetPr(countInput)[0]) && mxGetPr(countInput)[0] > 0;
    int64_t count = endless ? 0 : ReadIntegerInput(countInput, kCommand, "count");
    if (!mxIsChar(prhs[4]) || (mxGetM(prhs[4]) > 1)) {
        mexErrMsgIdAndTxt("supstream:notText", "supstream: file must be a character row ('' for "
                                               "memory).");
    }
    char *fileText = mxArrayToString(prhs[4]);
    if (fileText == nullptr) {
        mexErrMsgIdAndTxt("supstream:notText", "supstream: file could not be read as text.");
    }
    std::string path = fileText;
    mxFree(fileText);
    int64_t ringEntries = static_cast<int64_t>(kDefaultRingEntries);
    if (nrhs == 6) {
        ringEntries = ReadIntegerInput(prhs[5], kCommand, "ringEntries");
    }

    if (!endless && (count < 1 || static_cast<double>(count) > kMaxCount)) {
        mexPrintf("   ---- supstream: the entry count must be 1 to 2^53 or Inf! ----\n");
        return;
    }
    if (ringEntries < static_cast<int64_t>(kMinRingEntries) ||
        ringEntries > static_cast<int64_t>(kMaxRingEntries)) {
        mexPrintf("   ---- supstream: the ring holds %llu to %llu entries! ----\n",
                  static_cast<unsigned long long>(kMinRingEntries),
                  static_cast<unsigned long long>(kMaxRingEntries));
        return;
    }
    ReapAndUnlock();
    Stream *s = FreeSlot();
    if (s == nullptr) {
        mexPrintf("   ---- supstream: %u streams are running or not stopped; stop one first! "
                  "----\n",
                  static_cast<unsigned>(kMaxStreams));
        return;
    }
    s->used = true;
    s->id = 0;
    s->handle = handle;
    s->setup = setup;
    s->count = endless ? UINT64_MAX : static_cast<uint64_t>(count);
    s->toFile = !path.empty();
    s->path = path;
    s->description.clear();
    s->serialNumber.clear();
    s->queue = StreamQueue{};
    s->ringBytes = static_cast<uint64_t>(ringEntries) * kEntryBytes;
    s->ringIn = s->ringOut = 0;
    s->producerDone = false;
    s->writerFailed = false;
    s->stopRequested = false;
    s->done = false;
    s->entries = 0;
    s->lost = 0;
    s->ended = kRunning;
    s->status = 0;
    s->message[0] = '\0';
    s->messageShown = false;
    s->buffersKept = false;
    s->stopped = false;
    s->file = nullptr;

    s->readBuffers = static_cast<uint8_t *>(std::malloc(size_t{kReadBytes} * kQueuedReads));
    s->ring = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(s->ringBytes)));
    if (s->readBuffers == nullptr || s->ring == nullptr) {
        mexPrintf("   ---- supstream: no memory for the stream's buffers! ----\n");
        AbandonStart(s, false);
        return;
    }
    if (s->toFile) {
        // Never over an earlier acquisition: a file of that name is refused (a device or a
        // pipe that the name leads to is written to as it is, and never opened to be read,
        // which would wait for a writer). A name stat cannot describe is tried by opening it.
        struct stat about;
        bool described = stat(path.c_str(), &about) == 0;
        bool existing = described && S_ISREG(about.st_mode);
        if (!described) {
            FILE *opened = std::fopen(path.c_str(), "rb");
            existing = opened != nullptr;
            if (opened != nullptr) {
                std::fclose(opened);
            }
        }
        if (existing) {
            mexPrintf("   ---- supstream: %s exists; give a new file name! ----\n", path.c_str());
            AbandonStart(s, false);
            return;
        }
        s->file = std::fopen(path.c_str(), "wb");
        if (s->file == nullptr) {
            mexPrintf("   ---- supstream: cannot create %s (%s)! ----\n", path.c_str(),
                      std::strerror(errno));
            AbandonStart(s, false);
            return;
        }
        DescribeBridge(s);
        FormatUtcNow(s->startUtc, sizeof s->startUtc);
        if (!WriteSideFile(*s, "", 0)) {
            mexPrintf("   ---- supstream: cannot write %s.json (%s)! ----\n", path.c_str(),
                      std::strerror(errno));
            AbandonStart(s, true);
            return;
        }
    }

    uint8_t *buffers[kQueuedReads];
    for (uint32_t i = 0; i < kQueuedReads; ++i) {
        buffers[i] = s->readBuffers + size_t{i} * kReadBytes;
    }
    uint64_t streamBytes = endless ? UINT64_MAX : s->count * kEntryBytes;
    uint32_t ftStatus =
        OpenStreamQueue(&s->queue, handle, buffers, kQueuedReads, kReadBytes, streamBytes);
    if (ftStatus != FT3_OK) {
        mexPrintf("\tFT_InitializeOverlapped Failed!\n");
        mexPrintf("\t ftStatus : %d \n", static_cast<int>(ftStatus));
        AbandonStart(s, true);
        return;
    }
    // The first failed set-up write ends the start (the link has printed why): a device left
    // unarmed would stream entries of no acquisition.
    if (WriteSetupRegisters(handle, WriteUSB, kSetupShort, setup, 0) != 0) {
        AbandonStart(s, true);
        return;
    }
    ftStatus = SetStream(handle);
    if (ftStatus == FT3_OK) {
        s->started = Clock::now();
        ftStatus = QueueStreamReads(&s->queue);
        if (ftStatus != FT3_OK) {
            mexPrintf("   ---- supstream: the driver refused the stream's reads! ----\n");
        }
    } else {
        mexPrintf("SetStream failed! \n");
    }
    if (ftStatus != FT3_OK) {
        mexPrintf("\t ftStatus : %d \n", static_cast<int>(ftStatus));
        AbandonStart(s, true);
        return;
    }
    // std::thread reports a thread the system cannot start by throwing: the one place here that
    // catches, so that the stream is undone and the failure printed.
    try {
        if (s->toFile) {
            s->writer = std::thread(RunWriter, s);
        }
        s->worker = std::thread(RunWorker, s);
    } catch (const std::system_error &) {
        mexPrintf("   ---- supstream: the system could not start the stream's thread! ----\n");
        if (s->writer.joinable()) {
            RequestStop(s);
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                s->producerDone = true;
                s->changed.notify_all();
            }
            s->writer.join();
        }
        AbandonStart(s, true);
        return;
    }
    s->id = gNextId++;
    if (!gExitRegistered) {
        mexAtExit(StopAllAtExit);
        gExitRegistered = true;
    }
    if (!gLocked) {
        mexLock();
        gLocked = true;
    }
    *ok = 1;
    *id = static_cast<double>(s->id);
}

void Read(const mxArray *prhs[], mxArray *plhs[])
{
    Stream *s = FindStream(prhs[1]);
    int64_t wanted = ReadIntegerInput(prhs[2], kCommand, "n");
    double *ok = static_cast<double *>(mxGetPr(plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL)));
    uint64_t available = 0;
    if (!s->toFile && s->ring != nullptr && wanted > 0) {
        std::lock_guard<std::mutex> lock(s->mutex);
        available = (s->ringIn - s->ringOut) / kEntryBytes;
    }
    if (available > static_cast<uint64_t>(wanted > 0 ? wanted : 0)) {
        available = static_cast<uint64_t>(wanted);
    }
    uint16_t *rows[4];
    for (int k = 0; k < 4; ++k) {
        plhs[1 + k] =
            mxCreateNumericMatrix(1, static_cast<mwSize>(available), mxUINT16_CLASS, mxREAL);
        rows[k] = static_cast<uint16_t *>(mxGetData(plhs[1 + k]));
    }
    if (s->toFile) {
        mexPrintf("   ---- supstream: this stream goes to %s; read it with supload! ----\n",
                  s->path.c_str());
        return;
    }
    if (wanted < 0) {
        mexPrintf("   ---- supstream: the number of entries to read is negative! ----\n");
        return;
    }
    // Entries only ever come in meanwhile, so the ring still holds at least `available`.
    std::lock_guard<std::mutex> lock(s->mutex);
    for (uint64_t i = 0; i < available; ++i) {
        const uint8_t *entry = s->ring + (s->ringOut + i * kEntryBytes) % s->ringBytes;
        for (int k = 0; k < 4; ++k) {
            rows[k][i] = static_cast<uint16_t>(entry[2 * k] | (entry[2 * k + 1] << 8));
        }
    }
    s->ringOut += available * kEntryBytes;
    s->changed.notify_all();
    *ok = 1;
}

bool VerbIs(const char *verb, const char *name) { return std::strcmp(verb, name) == 0; }

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    // No verb takes more than six inputs, so more is a count error whatever the verb.
    if (nrhs < 1 || nrhs > 6) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "A verb and its inputs required.");
    }
    char verb[8] = {};
    if (mxIsChar(prhs[0]) && mxGetNumberOfElements(prhs[0]) < sizeof verb) {
        char *text = mxArrayToString(prhs[0]);
        if (text != nullptr) {
            std::snprintf(verb, sizeof verb, "%s", text);
            mxFree(text);
        }
    }
    ReapAndUnlock();
    if (VerbIs(verb, "start")) {
        if (nrhs != 5 && nrhs != 6) {
            mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "5 or 6 input arguments required.");
        }
        if (nlhs > 2) {
            mexErrMsgIdAndTxt("MATLAB:yprime:maxlhs", "Too many output arguments.");
        }
        double *ok = static_cast<double *>(mxGetPr(plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL)));
        double noId = 0;
        double *id = &noId;
        if (nlhs == 2) {
            id = static_cast<double *>(mxGetPr(plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL)));
        }
        Start(nrhs, prhs, ok, id);
        return;
    }
    if (VerbIs(verb, "status") || VerbIs(verb, "stop")) {
        if (nrhs != 2) {
            mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "2 input arguments required.");
        }
        if (nlhs > 1) {
            mexErrMsgIdAndTxt("MATLAB:yprime:maxlhs", "Too many output arguments.");
        }
        Stream *s = FindStream(prhs[1]);
        if (VerbIs(verb, "stop") && !s->stopped) {
            RequestStop(s);
            if (AwaitWorker(s)) {
                s->stopped = true;
                ReapAndUnlock();
            } else {
                mexPrintf("   ---- supstream: the stream's driver calls did not end in %d s; it "
                          "is left to end! ----\n",
                          static_cast<int>(kStopWaitLimit.count()));
            }
        }
        ShowMessage(s);
        plhs[0] = StatusStruct(s);
        return;
    }
    if (VerbIs(verb, "read")) {
        if (nrhs != 3) {
            mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "3 input arguments required.");
        }
        if (nlhs != 5) {
            mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumOutputs", "5 output arguments required.");
        }
        Read(prhs, plhs);
        return;
    }
    mexErrMsgIdAndTxt("supstream:unknownVerb",
                      "supstream: the first input is 'start', 'status', 'read' or 'stop'.");
}
