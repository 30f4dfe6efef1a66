// hipblock: fetches a window of 16-bit sample words over an open USB 2 bridge with one block
// request, and returns them as one row.
//
// [ok, samples] = hipblock(handle, p0, first, last, p3)
//
// The request is four ASCII block lines (Y000 to Y003), sent by the USB 2 link's block request;
// the device acts on Y003 and then sends last - first + 1 raw words, least significant byte
// first, which the link collects with one read once the receive queue holds them all. The
// receive queue is emptied first, with the register read's drain and its console lines, so that
// bytes left over from an earlier exchange never come back as samples. Device and driver failures
// give ok 0; the console shows a refused window, discarded bytes, a read that delivered fewer
// bytes than asked (whatever its status) and a wait ended by Ctrl-C.
#include <cstdint>

#include "block_request.h"
#include "conversions.h"
#include "d2xx_api.h"
#include "host.h"
#include "host_input.h"
#include "host_interrupt.h"
#include "host_output.h"
#include "receive_queue.h"
#include "transfer_report.h"

namespace {

// A position travels as four hexadecimal digits, so the device knows positions 0 to 0xFFFF
// only; a window inside them holds at most 65,536 words (131,072 bytes), so its byte count cannot
// wrap and its buffer stays a modest host allocation.
constexpr int64_t kLastPosition = 0xFFFF;

constexpr uint32_t kQueuePolls = 10000;

// A window the command cannot serve is refused on the console, unlike device failures: the fault
// is in the caller's inputs, and ok 0 alone would read as a silent device problem. A position
// outside the four digits of its line (a negative one included: -1 goes out as FFFF) would reach
// the device as another position, and the device would send a window other than the one awaited:
// a wait that ends in ok 0, samples of the wrong positions with ok 1, or words left queued that
// the next acquisition would take as its own.
bool WindowAccepted(int64_t first, int64_t last)
{
    if (first < 0 || first > kLastPosition || last < 0 || last > kLastPosition) {
        mexPrintf("\t hipblock: the window %lld to %lld is refused; positions are 0 to %lld. "
                  "Nothing was sent.\n",
                  static_cast<long long>(first), static_cast<long long>(last),
                  static_cast<long long>(kLastPosition));
        return false;
    }
    if (last < first - 1) {
        mexPrintf("\t hipblock: last position %lld is below first position %lld - 1; the window "
                  "is refused. Nothing was sent.\n",
                  static_cast<long long>(last), static_cast<long long>(first));
        return false;
    }
    return true;
}

// Empties the receive queue, sends the block request and reads the window into sampleWords; true
// once its samples are in the row, each of whose elements it then wrote.
bool Acquire(FT_HANDLE ftHandle, const int32_t parameters[4], uint32_t samplesLength,
             uint16_t *sampleWords, double *samples)
{
    const uint32_t bytesAwaited = samplesLength * 2;
    if (!ReceiveQueueEmptied(ftHandle, "hipblock")) {
        return false;
    }
    if (SendBlockRequest(ftHandle, parameters) != FT2_OK) {
        return false;
    }
    if (bytesAwaited != 0) {
        uint32_t BytesAvailable = 0;
        const uint32_t waitStatus =
            WaitForQueuedBytes(ftHandle, bytesAwaited, kQueuePolls, &BytesAvailable);
        if (waitStatus == kStatusInterrupted) {
            ReportInterrupted("hipblock");
        }
        if (waitStatus != FT2_OK) {
            return false;
        }
    }
    uint32_t bytesDelivered = 0;
    const uint32_t readStatus = ReadRawWords(ftHandle, sampleWords, samplesLength, &bytesDelivered);
    if (!BulkReadComplete("hipblock", bytesDelivered, bytesAwaited) || readStatus != FT2_OK) {
        return false;
    }

    for (uint32_t i = 0; i < samplesLength; ++i) {
        samples[i] = sampleWords[i];
    }
    return true;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 5) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumInputs", "5 input arguments required.");
    }
    if (nlhs != 2) {
        mexErrMsgIdAndTxt("MATLAB:yprime:invalidNumOutputs", "2 output arguments required.");
    }

    const FT_HANDLE ftHandle = ReadDriverHandle(prhs[0], "hipblock", "handle");
    const int64_t parameter0 = ReadIntegerInput(prhs[1], "hipblock", "parameter 0");
    const int64_t first = ReadIntegerInput(prhs[2], "hipblock", "first");
    const int64_t last = ReadIntegerInput(prhs[3], "hipblock", "last");
    const int64_t parameter3 = ReadIntegerInput(prhs[4], "hipblock", "parameter 3");

    double *ok = CreateDoubleRow(&plhs[0], 1);
    if (!WindowAccepted(first, last)) {
        CreateDoubleRow(&plhs[1], 0);
        ok[0] = 0;
        return;
    }
    const int32_t parameters[4] = {
        static_cast<int32_t>(Low32(parameter0)), static_cast<int32_t>(Low32(first)),
        static_cast<int32_t>(Low32(last)), static_cast<int32_t>(Low32(parameter3))};
    const uint32_t samplesLength = static_cast<uint32_t>(last + 1 - first);

    // Host memory, reclaimed when the call ends; at least one word so an empty window still hands
    // the driver a real buffer.
    uint16_t *sampleWords =
        static_cast<uint16_t *>(mxCalloc(samplesLength != 0 ? samplesLength : 1, 2));
    ok[0] = 0;
    if (sampleWords == nullptr) {
        CreateDoubleRow(&plhs[1], samplesLength);
        return;
    }
    // A failure clears the row.
    double *samples = CreateUninitDoubleRow(&plhs[1], samplesLength);

    if (Acquire(ftHandle, parameters, samplesLength, sampleWords, samples)) {
        ok[0] = 1;
    } else {
        ZeroDoubleRows(&samples, 1, samplesLength);
    }
}
