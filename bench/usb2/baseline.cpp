// Benchmark baselines for the USB 2 acquisition commands, measured in the same run as them:
//   kind 0 and 1: the host-side work of an acquisition with no bridge and no device. The bytes of
//     the second input are copied into a receive buffer and turned into rows the way hipfifo
//     (kind 0: four rows of entry words from a cleared 65,534-byte buffer) and hipblock (kind 1:
//     one row of sample words from a buffer of the host's allocator) do.
//   kind 2: one sleep of the given milliseconds through the same call the commands sleep with,
//     so their fixed waits can be told apart from their per-byte cost.
//
// [ok, row1, row2, row3, row4] = usb2acq_baseline(0, bytes)
// [ok, samples] = usb2acq_baseline(1, bytes)
// ok = usb2acq_baseline(2, milliseconds)
#include <cstdint>
#include <cstring>

#include "mex.h"
#include "os_wait.h"

namespace {

constexpr size_t kFifoBufferBytes = 65534;

uint16_t LittleEndianWord(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void CopyAsEntries(const uint8_t *source, size_t byteCount, mxArray *plhs[])
{
    uint8_t rxBuf[kFifoBufferBytes];
    std::memset(rxBuf, 0, sizeof rxBuf);
    const size_t entryCount = byteCount / 8;
    double *rows[4];
    for (int row = 0; row < 4; ++row) {
        plhs[row + 1] = mxCreateDoubleMatrix(1, entryCount, mxREAL);
        rows[row] = mxGetPr(plhs[row + 1]);
    }
    std::memcpy(rxBuf, source, entryCount * 8);
    for (size_t entry = 0; entry < entryCount; ++entry) {
        for (int word = 0; word < 4; ++word) {
            rows[word][entry] = LittleEndianWord(rxBuf + entry * 8 + 2 * word);
        }
    }
}

void CopyAsSamples(const uint8_t *source, size_t byteCount, mxArray *plhs[])
{
    const size_t sampleCount = byteCount / 2;
    uint8_t *rxBuf = static_cast<uint8_t *>(mxCalloc(sampleCount * 2 + 2, 1));
    plhs[1] = mxCreateDoubleMatrix(1, sampleCount, mxREAL);
    double *samples = mxGetPr(plhs[1]);
    std::memcpy(rxBuf, source, sampleCount * 2);
    for (size_t i = 0; i < sampleCount; ++i) {
        samples[i] = LittleEndianWord(rxBuf + 2 * i);
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 2) {
        mexErrMsgIdAndTxt("usb2acq_baseline:usage", "usage: usb2acq_baseline(kind, bytes or ms)");
    }
    const double kind = mxGetScalar(prhs[0]);
    if (kind == 2) {
        OsSleepMilliseconds(static_cast<uint32_t>(mxGetScalar(prhs[1])));
        plhs[0] = mxCreateDoubleScalar(1);
        return;
    }
    const bool entries = kind == 0;
    if (!mxIsUint8(prhs[1]) || nlhs != (entries ? 5 : 2)) {
        mexErrMsgIdAndTxt("usb2acq_baseline:usage",
                          "kind 0: 5 outputs, kind 1: 2 outputs, with uint8 bytes");
    }
    const uint8_t *source = static_cast<const uint8_t *>(mxGetData(prhs[1]));
    size_t byteCount = mxGetNumberOfElements(prhs[1]);
    plhs[0] = mxCreateDoubleScalar(1);
    if (entries) {
        if (byteCount > kFifoBufferBytes) {
            byteCount = kFifoBufferBytes;
        }
        CopyAsEntries(source, byteCount, plhs);
    } else {
        CopyAsSamples(source, byteCount, plhs);
    }
}
