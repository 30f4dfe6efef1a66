// supflow: [ok, w0, w1, w2, w3] = supflow(handle, setup, count)
// Arms an acquisition on an open USB 3 bridge with a short set-up (618, 617, then the start code;
// 619 is left as it is) and streams count entries straight away with one overlapped read: no
// level wait and no checksum, so ok says that the set-up was taken and every byte of the stream
// arrived. Every exchange goes through the USB 3 link. The stream is received into the memory of
// the last row, which holds 8 bytes an entry, exactly the stream's length, and spread from there,
// so the call needs the four rows (32 bytes an entry) and nothing more; the count is bounded by
// host memory and by the 32-bit transfer length. The stream's wait is bounded
// (StreamWaitLimitMilliseconds) and ends at Ctrl-C; either way the read is aborted before the
// buffer is given up.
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

constexpr const char *kCommand = "supflow";

// One transfer carries count x 8 bytes in a 32-bit length: beyond this count the length (and the
// buffer's 4 x count elements soon after) would wrap and the read would overrun a short buffer.
constexpr uint32_t kMaxStreamEntries = UINT32_MAX / kEntryBytes;

// Prints why the stream read failed, after the lines the link printed itself.
void ReportStreamFailure(uint32_t ftStatus, uint64_t waitLimit, const StreamOutcome &outcome,
                         uint32_t length)
{
    if (ftStatus == kStatusInterrupted) {
        ReportInterrupted(kCommand);
    } else if (ftStatus == kStatusStreamTimeout) {
        mexPrintf("   ---- supflow: the transfer did not end within %llu ms; the read was aborted! "
                  "----\n",
                  static_cast<unsigned long long>(waitLimit));
    }
    if (outcome.bufferKept) {
        mexPrintf(
            "   ---- supflow: the driver did not end the aborted read; its buffer of %u bytes "
            "stays allocated until the host exits! ----\n",
            static_cast<unsigned>(length));
    }
    if (ftStatus != kStatusInterrupted) {
        mexPrintf("   ---- Transfer ERROR in supflow during ReadFifo! ----\n");
    }
}

// Arms the acquisition and streams the entries into entryWords; true once they are in the rows,
// each of whose elements it then wrote. When the driver may still write into the buffer, the last
// row (whose memory it is) is made persistent and a zero row put in its slot: the driver can then
// overwrite neither the caller's data nor memory the host has given to something else.
bool Stream(FT_HANDLE handle, uint32_t setupValue, uint32_t entryCount, uint16_t *entryWords,
            mxArray **lastRowSlot, double *rows[4])
{
    // The first failed write ends the set-up (the link has printed why), and with it the call: a
    // device left unarmed, or armed with another call's set-up, would stream entries that belong
    // to no acquisition of this call.
    if (WriteSetupRegisters(handle, WriteUSB, kSetupShort, setupValue, 0) != 0) {
        return false;
    }
    const uint32_t length = entryCount * kEntryBytes;
    const uint64_t waitLimit = StreamWaitLimitMilliseconds(entryCount);
    StreamOutcome outcome{0, false};
    uint32_t ftStatus = ReadStream(handle, entryCount, entryWords, waitLimit, &outcome);
    if (outcome.bufferKept && entryCount != 0) {
        mexMakeArrayPersistent(*lastRowSlot);
        rows[3] = CreateDoubleRow(lastRowSlot, entryCount);
    }
    if (ftStatus != 0) {
        ReportStreamFailure(ftStatus, waitLimit, outcome, length);
    }
    // Whatever the status: entries that did not arrive must not come back as zeros with ok 1.
    bool complete = !outcome.bufferKept && BulkReadComplete(kCommand, outcome.bytesRead, length);
    if (ftStatus != 0 || !complete) {
        return false;
    }
    SpreadEntriesFromLastRow(rows, entryCount);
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
    if (!EntryCountAccepted(kCommand, count, kMaxStreamEntries, "one transfer carries at most")) {
        CreateDoubleRows(plhs + 1, 4, 0, rows);
        return;
    }
    uint32_t entryCount = static_cast<uint32_t>(count);

    // The rows are made before anything is sent, so that running out of host memory ends the call
    // before the device is armed. A count of 0 still streams (the stream request goes out), into
    // a buffer that is never filled. A failure clears the rows.
    CreateUninitDoubleRows(plhs + 1, 4, entryCount, rows);
    uint16_t noEntries[kWordsPerEntry] = {};
    uint16_t *entryWords = noEntries;
    if (entryCount != 0) {
        if (rows[0] == nullptr || rows[1] == nullptr || rows[2] == nullptr || rows[3] == nullptr) {
            mexPrintf("   ---- supflow: no memory for %u entries! ----\n", entryCount);
            for (int k = 1; k <= 4; ++k) {
                if (plhs[k] != nullptr) {
                    mxDestroyArray(plhs[k]);
                }
            }
            CreateDoubleRows(plhs + 1, 4, 0, rows);
            return;
        }
        entryWords = reinterpret_cast<uint16_t *>(rows[3]);
    }

    if (Stream(handle, setupValue, entryCount, entryWords, &plhs[4], rows)) {
        *ok = 1;
    } else {
        ZeroDoubleRows(rows, 4, entryCount);
    }
}
