// supstream: a USB 3 acquisition of any length, streamed in the background to a file or to a
// bounded ring in memory.
//   [ok, id] = supstream('start', handle, setup, count, file)
//   [ok, id] = supstream('start', handle, setup, count, file, ringEntries)
//   s = supstream('status', id)
//   [ok, w0, w1, w2, w3] = supstream('read', id, n)
//   [ok, w0, w1, w2, w3, first] = supstream('read', id, n)
//   s = supstream('stop', id)
// The verbs and the table of streams; the stream itself (worker, writer, rings, side file) is the
// link's stream engine. 'start' runs on the host's thread: the buffers, the file, the overlapped
// records, supflow's short set-up, the stream request and the first reads, so that any failure
// before the stream runs is reported at once and leaves nothing running. The table is the
// plug-in's one piece of state; the plug-in stays loaded while a stream runs (mexLock), and the
// host's exit stops every stream and closes its file (mexAtExit).
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition_setup.h"
#include "conversions.h"
#include "device_list.h"
#include "host.h"
#include "host_input.h"
#include "host_output.h"
#include "stream_engine.h"
#include "usb3_link.h"

namespace {

constexpr const char *kCommand = "supstream";
// Counts beyond this are not exact in a host double; Inf streams until stopped.
constexpr int64_t kMaxCount = int64_t{1} << 53;
constexpr size_t kMaxStreams = 32;
// How long 'stop' and the host's exit wait for a worker to end.
constexpr auto kStopWaitLimit = std::chrono::milliseconds(10000);

struct Slot {
    bool used = false;
    uint64_t id = 0;
    bool messageShown = false;
    bool released = false;  // its worker joined and its buffers given back
    StreamEngine engine;
};

// The one piece of state: the streams, the next id and whether the plug-in is locked.
Slot gStreams[kMaxStreams];
uint64_t gNextId = 1;
bool gLocked = false;
bool gExitRegistered = false;

// Joins the workers that have ended, gives their buffers back, and unlocks the plug-in once no
// stream runs.
void ReapAndUnlock()
{
    bool anyRunning = false;
    for (Slot &slot : gStreams) {
        if (!slot.used) {
            continue;
        }
        if (!ReapStream(&slot.engine)) {
            anyRunning = true;
        } else if (!slot.released) {
            ReleaseStreamBuffers(&slot.engine);
            slot.released = true;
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
    for (Slot &slot : gStreams) {
        if (!slot.used) {
            continue;
        }
        if (slot.engine.worker.joinable()) {
            RequestStreamStop(&slot.engine);
            if (!AwaitStream(&slot.engine, kStopWaitLimit)) {
                // A driver call that never returns: the process ends around it.
                slot.engine.worker.detach();
                continue;
            }
        }
        FreeStream(&slot.engine);
    }
}

Slot *FindStream(const mxArray *input)
{
    uint64_t id = static_cast<uint64_t>(ReadIntegerInput(input, kCommand, "id"));
    for (Slot &slot : gStreams) {
        if (slot.used && slot.id == id && id != 0) {
            return &slot;
        }
    }
    mexErrMsgIdAndTxt("supstream:unknownId", "supstream: no stream has this id.");
    return nullptr;
}

// The line is shown only with a status that shows the stream ended: the worker may end between
// the status read and this call, and its line then waits for the next call.
void ShowMessage(Slot *slot, const StreamStatus &status)
{
    if (!status.running && !slot->messageShown && slot->engine.message[0] != '\0') {
        mexPrintf("%s", slot->engine.message);
        slot->messageShown = true;
    }
}

mxArray *StatusStruct(Slot *slot, const StreamStatus &status)
{
    static const char *const kFields[] = {"running", "entries", "bytes", "seconds", "rate",
                                          "ended",   "status",  "lost",  "file"};
    mxArray *out = mxCreateStructMatrix(1, 1, 9, const_cast<const char **>(kFields));
    double entries = static_cast<double>(status.entries);
    mxSetField(out, 0, "running", mxCreateLogicalScalar(status.running));
    mxSetField(out, 0, "entries", mxCreateDoubleScalar(entries));
    mxSetField(out, 0, "bytes", mxCreateDoubleScalar(entries * kEntryBytes));
    mxSetField(out, 0, "seconds", mxCreateDoubleScalar(status.seconds));
    mxSetField(out, 0, "rate",
               mxCreateDoubleScalar(status.seconds > 0 ? entries / status.seconds : 0));
    mxSetField(out, 0, "ended", mxCreateString(StreamEndingName(status.ended)));
    mxSetField(out, 0, "status", mxCreateDoubleScalar(status.status));
    mxSetField(out, 0, "lost", mxCreateDoubleScalar(static_cast<double>(status.lost)));
    mxSetField(out, 0, "file", mxCreateString(slot->engine.path.c_str()));
    return out;
}

// A free place in the table. When all 32 are taken, the stream that ended longest ago gives its
// place, one whose entries have all been read before one that still has entries to read; a
// running stream never does.
Slot *FreeSlot()
{
    for (Slot &slot : gStreams) {
        if (!slot.used) {
            return &slot;
        }
    }
    Slot *chosen = nullptr;
    bool chosenUnread = false;
    for (Slot &slot : gStreams) {
        if (!slot.released || slot.engine.buffersKept) {
            continue;
        }
        bool unread = StreamUnread(&slot.engine) > 0;
        bool better = chosen == nullptr || (chosenUnread && !unread) ||
                      (chosenUnread == unread && slot.engine.finished < chosen->engine.finished);
        if (better) {
            chosen = &slot;
            chosenUnread = unread;
        }
    }
    if (chosen != nullptr) {
        FreeStream(&chosen->engine);
        chosen->used = false;
    }
    return chosen;
}

// The bridge's description and serial number, from the driver's list, for the side file; left
// empty when the list cannot be read.
void DescribeBridge(StreamEngine *s)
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

uint32_t WriteSetupRegister(void *handle, uint16_t address, uint16_t data)
{
    return WriteUSBNamed(handle, address, data, kCommand);
}

// The file name as text: a character row with no NUL in it (a name cut at a NUL would start a
// stream under another name).
std::string ReadFileName(const mxArray *input)
{
    if (!mxIsChar(input) || (mxGetM(input) > 1)) {
        mexErrMsgIdAndTxt("supstream:notText", "supstream: file must be a character row ('' for "
                                               "memory).");
    }
    // The characters as the host stores them (16-bit code units in MATLAB).
    const HostChar *chars = static_cast<const HostChar *>(mxGetData(input));
    for (size_t i = 0; chars != nullptr && i < mxGetNumberOfElements(input); ++i) {
        if (chars[i] == 0) {
            mexErrMsgIdAndTxt("supstream:notText", "supstream: the file name holds a NUL.");
        }
    }
    char *text = mxArrayToString(input);
    if (text == nullptr) {
        mexErrMsgIdAndTxt("supstream:notText", "supstream: file could not be read as text.");
    }
    std::string path = text;
    mxFree(text);
    return path;
}

void Start(int nrhs, const mxArray *prhs[], double *ok, double *id)
{
    FT_HANDLE handle = ReadDriverHandle(prhs[1], kCommand, "handle");
    uint32_t setup = Low32(ReadIntegerInput(prhs[2], kCommand, "setup"));
    const mxArray *countInput = prhs[3];
    bool endless = mxIsNumeric(countInput) && !mxIsEmpty(countInput) && !mxIsComplex(countInput) &&
                   std::isinf(mxGetScalar(countInput)) && mxGetScalar(countInput) > 0;
    int64_t count = endless ? 0 : ReadIntegerInput(countInput, kCommand, "count");
    std::string path = ReadFileName(prhs[4]);
    int64_t ringEntries = static_cast<int64_t>(kDefaultRingEntries);
    if (nrhs == 6) {
        ringEntries = ReadIntegerInput(prhs[5], kCommand, "ringEntries");
    }

    // Whole numbers compared as such: uint64(2^53) + 1 is not 2^53.
    if (!endless && (count < 1 || count > kMaxCount)) {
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
    // One stream per bridge: a second would take the first one's reads.
    for (Slot &slot : gStreams) {
        if (slot.used && !slot.engine.done && slot.engine.handle == handle) {
            mexPrintf("   ---- supstream: stream %llu runs on this bridge; stop it first! ----\n",
                      static_cast<unsigned long long>(slot.id));
            return;
        }
    }
    Slot *slot = FreeSlot();
    if (slot == nullptr) {
        mexPrintf("   ---- supstream: %u streams are running or not stopped; stop one first! "
                  "----\n",
                  static_cast<unsigned>(kMaxStreams));
        return;
    }
    StreamEngine *s = &slot->engine;
    StreamRequest request{handle, setup, endless ? UINT64_MAX : static_cast<uint64_t>(count),
                          path.c_str(), static_cast<uint64_t>(ringEntries)};
    switch (PrepareStream(s, request)) {
    case kPrepared:
        break;
    case kPrepareNoMemory:
        mexPrintf("   ---- supstream: no memory for the stream's buffers! ----\n");
        return;
    case kPrepareFileExists:
        mexPrintf("   ---- supstream: %s exists; give a new file name! ----\n", path.c_str());
        return;
    case kPrepareSideFileExists:
        mexPrintf("   ---- supstream: %s.json exists; give a new file name! ----\n", path.c_str());
        return;
    case kPrepareCannotCreate:
        mexPrintf("   ---- supstream: cannot create %s (%s)! ----\n", path.c_str(),
                  std::strerror(errno));
        return;
    }
    if (!s->toFile) {
        KeepLargeRowsInHeap();
    }
    slot->used = true;
    slot->id = 0;
    slot->messageShown = false;
    slot->released = false;
    if (s->sideFile) {
        DescribeBridge(s);
        if (!WriteStreamSideFile(*s, "", 0)) {
            mexPrintf("   ---- supstream: cannot write %s.json (%s)! ----\n", path.c_str(),
                      std::strerror(errno));
            AbandonStream(s);
            slot->used = false;
            return;
        }
    }
    uint32_t ftStatus = OpenStreamReads(s);
    if (ftStatus != FT3_OK) {
        mexPrintf("\tFT_InitializeOverlapped Failed!\n");
        mexPrintf("\t ftStatus : %d \n", static_cast<int>(ftStatus));
    }
    // The first failed set-up write ends the start (its lines are printed): a device left
    // unarmed would stream entries of no acquisition.
    if (ftStatus == FT3_OK) {
        ftStatus = WriteSetupRegisters(handle, WriteSetupRegister, kSetupShort, setup, 0);
    } else {
        ftStatus = ~0u;
    }
    if (ftStatus == FT3_OK) {
        ftStatus = SetStream(handle);
        if (ftStatus != FT3_OK) {
            mexPrintf("SetStream failed! \n");
            mexPrintf("\t ftStatus : %d \n", static_cast<int>(ftStatus));
        }
    } else {
        ftStatus = ~0u;
    }
    if (ftStatus == FT3_OK) {
        ftStatus = RunStream(s);
        if (ftStatus == kStreamThreadFailed) {
            mexPrintf("   ---- supstream: the system could not start the stream's thread! ----\n");
        } else if (ftStatus != FT3_OK) {
            mexPrintf("   ---- supstream: the driver refused the stream's reads! ----\n");
            mexPrintf("\t ftStatus : %d \n", static_cast<int>(ftStatus));
        }
    }
    if (ftStatus != FT3_OK) {
        AbandonStream(s);
        slot->used = false;
        return;
    }
    slot->id = gNextId++;
    if (!gExitRegistered) {
        mexAtExit(StopAllAtExit);
        gExitRegistered = true;
    }
    if (!gLocked) {
        mexLock();
        gLocked = true;
    }
    *ok = 1;
    *id = static_cast<double>(slot->id);
}

// The next block of a stream to memory: at most n entries, never across a gap the full ring
// left, as four uint16 rows converted outside the stream's lock (the worker fills elsewhere in
// the ring meanwhile), and the stream position of the first.
void Read(int nlhs, const mxArray *prhs[], mxArray *plhs[])
{
    Slot *slot = FindStream(prhs[1]);
    int64_t wanted = ReadIntegerInput(prhs[2], kCommand, "n");
    double *ok = static_cast<double *>(mxGetPr(plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL)));
    double *first = nullptr;
    if (nlhs == 6) {
        first = static_cast<double *>(mxGetPr(plhs[5] = mxCreateDoubleMatrix(1, 1, mxREAL)));
    }
    StreamEngine *s = &slot->engine;
    StreamSpan span{};
    bool refused = s->toFile || wanted < 0;
    if (!refused) {
        span = TakeStreamSpan(s, static_cast<uint64_t>(wanted));
    }
    uint16_t *rows[4];
    for (int k = 0; k < 4; ++k) {
        plhs[1 + k] = mxCreateUninitNumericMatrix(1, static_cast<mwSize>(span.entries),
                                                  mxUINT16_CLASS, mxREAL);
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
    uint64_t i = 0;
    for (int piece = 0; piece < 2; ++piece) {
        const uint8_t *entry = span.piece[piece];
        for (uint64_t end = i + span.pieceBytes[piece] / kEntryBytes; i < end; ++i) {
            for (int k = 0; k < 4; ++k) {
                rows[k][i] = static_cast<uint16_t>(entry[2 * k] | (entry[2 * k + 1] << 8));
            }
            entry += kEntryBytes;
        }
    }
    ConsumeStreamSpan(s, span);
    *ok = 1;
    if (first != nullptr) {
        *first = static_cast<double>(span.position);
    }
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
        Slot *slot = FindStream(prhs[1]);
        if (VerbIs(verb, "stop") && !slot->released) {
            RequestStreamStop(&slot->engine);
            if (AwaitStream(&slot->engine, kStopWaitLimit)) {
                ReapAndUnlock();
            } else {
                mexPrintf("   ---- supstream: the stream's driver calls did not end in %d s; it "
                          "is left to end! ----\n",
                          static_cast<int>(kStopWaitLimit.count() / 1000));
            }
        }
        // One status read for both: the struct and the line never disagree on whether it ended.
        StreamStatus status = ReadStreamStatus(&slot->engine);
        plhs[0] = StatusStruct(slot, status);
        ShowMessage(slot, status);
        return;
    }
    if (VerbIs(verb, "read")) {
        if (nrhs != 3) {
            mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "3 input arguments required.");
        }
        if (nlhs != 5 && nlhs != 6) {
            mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumOutputs",
                              "5 or 6 output arguments required.");
        }
        Read(nlhs, prhs, plhs);
        return;
    }
    mexErrMsgIdAndTxt("supstream:unknownVerb",
                      "supstream: the first input is 'start', 'status', 'read' or 'stop'.");
}
