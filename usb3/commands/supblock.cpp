// supblock: [ok, samples] = supblock(handle, parameter0, first, last, parameter3)
// Asks the device behind an open USB 3 bridge for the samples first..last with the link's block
// request, waits (at most 100 status reads) until its FIFO holds exactly the window's entries,
// reads them with the link's ReadFifo and accepts them only when every byte arrived and the FIFO
// checksums agree. Every exchange goes through the USB 3 link, which prints its own failures;
// this command prints only what the link cannot know about (a refused window, a FIFO that holds
// more than the window, a failed or mismatched FIFO read).
#include <cstdint>

#include "conversions.h"
#include "host.h"
#include "host_input.h"
#include "host_interrupt.h"
#include "host_output.h"
#include "transfer_report.h"
#include "usb3_link.h"

namespace {

constexpr const char *kCommand = "supblock";

constexpr uint32_t kMaxLevelReads = 100;
constexpr uint32_t kSamplesPerEntry = 4;

// Windows up to this size are received on the stack; larger ones in a buffer from the host's
// allocator, which reclaims it when the call ends.
constexpr uint32_t kFixedBufferSamples = 2048;

// The request names its window by 16-bit positions: a position beyond them (a negative one
// included) would reach the device as another position, and the device would serve a window other
// than the one asked for. So positions are 0 to 65535, and no window spans more than 65536 samples
// (16,384 entries, well within what the level word can report).
constexpr int64_t kLastPosition = 0xFFFF;

// Works out the window on the full input values, so that a last index below the first is
// recognised instead of wrapping into some other count. A window of 1 to 3 samples holds no whole
// entry: the device would queue nothing and every sample would come back as 0.
bool WindowAccepted(int64_t first, int64_t last, uint32_t *count)
{
    if (first < 0 || first > kLastPosition || last < 0 || last > kLastPosition) {
        mexPrintf(
            "   ---- supblock: the window %lld to %lld is refused, positions are 0 to %lld! ----\n",
            static_cast<long long>(first), static_cast<long long>(last),
            static_cast<long long>(kLastPosition));
        return false;
    }
    if (last < first && last != first - 1) {
        mexPrintf("   ---- supblock: the last index %lld is below the first index %lld! ----\n",
                  static_cast<long long>(last), static_cast<long long>(first));
        return false;
    }
    uint32_t samples = last < first ? 0 : static_cast<uint32_t>(last - first + 1);
    if (samples != 0 && samples < kSamplesPerEntry) {
        mexPrintf(
            "   ---- supblock: a window of %u samples is shorter than one FIFO entry of %u! ----\n",
            samples, kSamplesPerEntry);
        return false;
    }
    *count = samples;
    return true;
}

// Sends the block request, waits for the window's entries and reads them; true once the count
// samples are in the row, each of whose elements it then wrote.
bool Acquire(FT_HANDLE handle, const uint16_t parameters[4], uint32_t count, uint16_t *entryWords,
             double *samples)
{
    const uint32_t entryCount = count / kSamplesPerEntry;
    uint32_t ftStatus = SendBlockRequest(handle, parameters);
    if (ftStatus != 0) {
        return false;
    }
    // An empty window (last = first - 1) has nothing to wait for once the device has accepted it.
    if (count == 0) {
        return true;
    }

    uint32_t levelWord = 0;
    uint16_t deviceChecksum = 0;
    ftStatus = WaitForFifoLevel(handle, entryCount, kMaxLevelReads, &levelWord, &deviceChecksum);
    if (ftStatus == kStatusInterrupted) {
        ReportInterrupted(kCommand);
        return false;
    }
    if (ftStatus != 0 || levelWord < entryCount) {
        return false;
    }
    // The device's checksum then covers entries beyond the window, so the window cannot be
    // verified: reported rather than read.
    if (levelWord > entryCount) {
        mexPrintf("   ---- supblock: the FIFO holds %u entries, the window has %u! ----\n",
                  levelWord, entryCount);
        return false;
    }

    uint16_t hostChecksum = 0;
    uint32_t bytesRead = 0;
    ftStatus = ReadFifo(handle, entryCount, entryWords, &hostChecksum, &bytesRead);
    if (ftStatus != 0) {
        mexPrintf("   ---- Transfer ERROR in supblok during ReadFifo! ----\n");
        mexPrintf("   ---- ftStatus = %d\n", static_cast<int>(ftStatus));
    }
    // A short block is refused whatever the checksums say: samples that never came must not come
    // back as data, and the checksum of what arrived can match by chance.
    if (!BulkReadComplete(kCommand, bytesRead, entryCount * kEntryBytes) || ftStatus != 0) {
        return false;
    }
    if (hostChecksum != deviceChecksum) {
        mexPrintf("   ---- FIFO CRC ERROR in supblok during ReadFifo! ----\n");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        samples[i] = entryWords[i];
    }
    return true;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 5) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "5 input arguments required.");
        return;
    }
    if (nlhs != 2) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumOutputs", "2 output arguments required.");
        return;
    }
    FT_HANDLE handle = ReadDriverHandle(prhs[0], kCommand, "handle");
    int64_t parameter0 = ReadIntegerInput(prhs[1], kCommand, "parameter 0");
    int64_t first = ReadIntegerInput(prhs[2], kCommand, "first");
    int64_t last = ReadIntegerInput(prhs[3], kCommand, "last");
    int64_t parameter3 = ReadIntegerInput(prhs[4], kCommand, "parameter 3");

    double *ok = CreateDoubleRow(&plhs[0], 1);
    uint32_t count = 0;
    if (!WindowAccepted(first, last, &count)) {
        CreateDoubleRow(&plhs[1], 0);
        return;
    }

    // Samples beyond the last whole entry, and any a short read leaves unfilled, keep these
    // contents: zeros, first word 0xFFFF.
    uint16_t fixedBuffer[kFixedBufferSamples] = {};
    uint16_t *entryWords = fixedBuffer;
    if (count > kFixedBufferSamples) {
        uint32_t bufferEntries = (count + kSamplesPerEntry - 1) / kSamplesPerEntry;
        entryWords = static_cast<uint16_t *>(mxCalloc(bufferEntries * kEntryBytes, 1));
        if (entryWords == nullptr) {
            mexPrintf("   ---- supblock: no memory for %u samples! ----\n", count);
            CreateDoubleRow(&plhs[1], 0);
            return;
        }
    }
    entryWords[0] = 0xFFFF;
    // Both outputs exist before the first exchange; a failure clears the row.
    double *samples = CreateUninitDoubleRow(&plhs[1], count);

    const uint16_t parameters[4] = {Low16(parameter0), Low16(first), Low16(last),
                                    Low16(parameter3)};
    if (Acquire(handle, parameters, count, entryWords, samples)) {
        *ok = 1;
    } else {
        ZeroDoubleRows(&samples, 1, count);
    }
}
