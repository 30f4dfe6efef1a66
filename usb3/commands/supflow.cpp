// supflow: [ok, w0, w1, w2, w3] = supflow(handle, setup, count)
// Arms an acquisition on an open USB 3 bridge with a short set-up (618, 617, then the start code;
// 619 is left as it is) and streams count entries straight away with one overlapped read: no
// level wait and no checksum, so the flag reflects the transfer alone. Every exchange goes
// through the USB 3 link. The receive buffer is a host matrix, reclaimed by the host at the end
// of the call, so the count is bounded by host memory and by the 32-bit transfer length.
#include <cstdint>

#include "conversions.h"
#include "host.h"
#include "host_input.h"
#include "usb3_link.h"

namespace {

constexpr const char *kCommand = "supflow";

// One transfer carries count x 8 bytes in a 32-bit length: beyond this count the length (and the
// buffer's 4 x count elements soon after) would wrap and the read would overrun a short buffer.
constexpr uint32_t kMaxStreamEntries = UINT32_MAX / kEntryBytes;

// The outcome of these writes is not examined: the stream is read whatever they returned, and
// the link has printed any failure.
void WriteShortSetup(FT_HANDLE handle, uint32_t setupValue)
{
    uint32_t ftStatus = WriteUSB(handle, kRegisterSetupHigh, static_cast<uint16_t>(setupValue >> 16));
    if (ftStatus == 0) {
        ftStatus = WriteUSB(handle, kRegisterSetupLow, static_cast<uint16_t>(setupValue));
    }
    if (ftStatus == 0) {
        WriteUSB(handle, kRegisterStart, kStartCode);
    }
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
    if (!EntryCountAccepted(kCommand, count, kMaxStreamEntries, "one transfer carries at most")) {
        CreateDoubleRows(plhs + 1, 4, 0, rows);
        return;
    }
    uint32_t entryCount = static_cast<uint32_t>(count);

    // The buffer is made before anything is sent, like the outputs, so that running out of host
    // memory ends the call before the device is armed. A count of 0 still streams (the stream
    // request goes out), into a buffer that is never filled.
    uint16_t noEntries[kWordsPerEntry] = {};
    uint16_t *entryWords = noEntries;
    if (entryCount != 0) {
        mxArray *buffer = mxCreateNumericMatrix(1, static_cast<mwSize>(entryCount) * kWordsPerEntry,
                                                mxUINT16_CLASS, mxREAL);
        entryWords = buffer != nullptr ? static_cast<uint16_t *>(mxGetData(buffer)) : nullptr;
        if (entryWords == nullptr) {
            mexPrintf("   ---- supflow: no memory for %u entries! ----\n", entryCount);
            CreateDoubleRows(plhs + 1, 4, 0, rows);
            return;
        }
    }
    CreateDoubleRows(plhs + 1, 4, entryCount, rows);

    WriteShortSetup(handle, setupValue);
    uint32_t ftStatus = ReadStream(handle, entryCount, entryWords);
    if (ftStatus != 0) {
        mexPrintf("   ---- Transfer ERROR in supflow during ReadFifo! ----\n");
        return;
    }
    *ok = 1;
    SpreadEntries(entryWords, entryCount, rows);
}
