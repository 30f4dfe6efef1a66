// supfifo: [ok, w0, w1, w2, w3] = supfifo(handle, setup, count)
// Arms a FIFO acquisition on an open USB 3 bridge through the set-up registers, waits until the
// device reports at least count entries, reads them in one block and accepts them only when
// every byte arrived and the host's FIFO checksum equals the device's. Ctrl-C ends the level wait.
// Every exchange goes through the USB 3 link, which prints its own failures; this command prints
// only what the link cannot know about.
#include <cstdint>

#include "acquisition.h"
#include "acquisition_setup.h"
#include "conversions.h"
#include "host.h"
#include "host_input.h"
#include "host_interrupt.h"
#include "host_output.h"
#include "transfer_report.h"
#include "usb3_link.h"

namespace {

constexpr const char *kCommand = "supfifo";

// Counts up to this many entries are received on the stack; larger ones (up to what the level
// word can report) in a buffer from the host's allocator, which reclaims it when the call ends.
constexpr uint32_t kFixedBufferEntries = 512;

// Ctrl-C ends the wait, but a script left to run alone must not hang on a device that never
// fills. Each level read waits at least 3 ms for the device to settle, so this many
// reads last at least 90 s: a full FIFO of 65,535 entries captured at 1,000 entries per second
// (65.5 s) still fits.
constexpr uint32_t kMaxLevelReads = 30000;

// Arms the acquisition, waits for the level and reads the block; true once the entries are in
// the rows, each of whose elements it then wrote.
bool Acquire(FT_HANDLE handle, uint32_t setupValue, uint32_t entryCount, uint16_t *entryWords,
             double *rows[4])
{
    uint32_t ftStatus = WriteSetupRegisters(handle, WriteUSB, kSetupFull, setupValue,
                                            static_cast<uint16_t>(entryCount));
    if (ftStatus != 0) {
        return false;
    }
    // Nothing to wait for and nothing to fetch: the device is armed, and that is all asked for.
    if (entryCount == 0) {
        return true;
    }

    uint32_t levelWord = 0;
    uint16_t deviceChecksum = 0;
    ftStatus = WaitForFifoLevel(handle, entryCount, kMaxLevelReads, &levelWord, &deviceChecksum);
    if (ftStatus == kStatusInterrupted) {
        ReportInterrupted(kCommand);
        return false;
    }
    if (ftStatus != 0) {
        return false;
    }
    if (levelWord < entryCount) {
        mexPrintf("   ---- Timeout in supfifo: FIFO level %u of %u entries after %u reads! ----\n",
                  levelWord, entryCount, kMaxLevelReads);
        return false;
    }

    uint16_t hostChecksum = 0;
    uint32_t bytesRead = 0;
    ftStatus = ReadFifo(handle, entryCount, entryWords, &hostChecksum, &bytesRead);
    if (ftStatus != 0) {
        mexPrintf("   ---- Transfer ERROR in supfifo during ReadFifo! ----\n");
    }
    // A short block is refused whatever the checksums say: the checksum of what arrived can match
    // by chance (a periodic waveform), and entries that never came must not come back as data.
    if (!BulkReadComplete(kCommand, bytesRead, entryCount * kEntryBytes) || ftStatus != 0) {
        return false;
    }
    if (hostChecksum != deviceChecksum) {
        mexPrintf("   ---- FIFO CRC ERROR in supfifo during ReadFifo! ----\n");
        return false;
    }
    SpreadEntries(entryWords, entryCount, rows);
    return true;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 3) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "3 input arguments required.");
        return;
    }
    if (nlhs != 5) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumOutputs", "5 output arguments required.");
        return;
    }
    FT_HANDLE handle = ReadDriverHandle(prhs[0], kCommand, "handle");
    uint32_t setupValue = Low32(ReadIntegerInput(prhs[1], kCommand, "setup"));
    int64_t count = ReadIntegerInput(prhs[2], kCommand, "count");

    double *ok = CreateDoubleRow(&plhs[0], 1);
    double *rows[4];
    // A count above what the level word can report could never be reached by the level wait.
    if (!EntryCountAccepted(kCommand, count, kMaxLevelEntries, "the FIFO level reports at most")) {
        CreateDoubleRows(plhs + 1, 4, 0, rows);
        return;
    }
    uint32_t entryCount = static_cast<uint32_t>(count);

    // Entries that a short read leaves unfilled keep these contents: zeros, first word 0xFFFF.
    uint16_t fixedBuffer[kFixedBufferEntries * kWordsPerEntry] = {};
    uint16_t *entryWords = fixedBuffer;
    if (entryCount > kFixedBufferEntries) {
        entryWords = static_cast<uint16_t *>(mxCalloc(entryCount * kEntryBytes, 1));
        if (entryWords == nullptr) {
            mexPrintf("   ---- supfifo: no memory for %u entries! ----\n", entryCount);
            CreateDoubleRows(plhs + 1, 4, 0, rows);
            return;
        }
    }
    entryWords[0] = 0xFFFF;
    // All outputs exist before the first exchange; a failure clears the rows.
    CreateUninitDoubleRows(plhs + 1, 4, entryCount, rows);

    if (Acquire(handle, setupValue, entryCount, entryWords, rows)) {
        *ok = 1;
    } else {
        ZeroDoubleRows(rows, 4, entryCount);
    }
}
