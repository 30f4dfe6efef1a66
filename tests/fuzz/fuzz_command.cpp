// Fuzzes one command's whole call (its mexFunction, built in with FUZZ_COMMAND_<name>) over the
// fake host and a driver made of fuzzer input: the device lists of the open, list and open-by-index
// commands, and the
// FIFO and block data of the acquisitions, with every status, count and byte the driver may
// hand back. Beyond the sanitizers, the command's promises are checked: ok is 0 or 1; every
// output has its documented size; a failed call returns no data (zero rows, handle 0 and
// "<none>"); data words are 0 to 65535; a successful open returns a handle.
#include <cstdlib>
#include <string>

#include "fake_host.h"
#include "fuzz_input.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

[[maybe_unused]] constexpr double kHandle = 140737488355328.0;  // 2^47

// A description: the bench's, or up to 40 bytes of input.
[[maybe_unused]] std::string Description(const char *usual)
{
    if (fuzz::Byte() < 128) {
        return usual;
    }
    std::string text;
    for (uint8_t length = fuzz::Byte() % 41; length > 0; --length) {
        char c = static_cast<char>(fuzz::Byte());
        text += c == '\0' ? 'x' : c;
    }
    return text;
}

[[maybe_unused]] void CheckOpen(mxArray *plhs[])
{
    fuzz::ExpectOk(plhs[0]);
    if (fuzz::Value(plhs[0]) == 0) {
        Require(fuzz::Value(plhs[1]) == 0 && fuzz::IsText(plhs[2], "<none>"));
    } else {
        Require(fuzz::Value(plhs[1]) != 0);
    }
}

[[maybe_unused]] void CheckRows(mxArray *plhs[], int rows, size_t columns)
{
    fuzz::ExpectOk(plhs[0]);
    bool ok = fuzz::Value(plhs[0]) == 1;
    for (int k = 1; k <= rows; ++k) {
        fuzz::ExpectRow(plhs[k], columns, ok);
    }
}

void Run()
{
    mxArray *plhs[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
#if defined(FUZZ_COMMAND_supopen)
    const mxArray *prhs[1] = {fuzz::Text(Description("FTDI SuperSpeed-FIFO Bridge").c_str())};
    mexFunction(3, plhs, 1, prhs);
    CheckOpen(plhs);
#elif defined(FUZZ_COMMAND_hipopen)
    std::string text = Description("Single RS232-HS");
    const mxArray *prhs[2] = {fuzz::Text(text.c_str()), fuzz::DoubleScalar(fuzz::Byte() & 1)};
    mexFunction(3, plhs, 2, prhs);
    CheckOpen(plhs);
#elif defined(FUZZ_COMMAND_supfifo) || defined(FUZZ_COMMAND_supflow) ||                            \
    defined(FUZZ_COMMAND_hipfifo)
    // Counts around the fixed buffers (512 entries for supfifo) and up to hipfifo's 8,191.
    uint32_t count = fuzz::Word16() % 8192;
    if (fuzz::Byte() < 200) {
        count %= 600;
    }
    const mxArray *prhs[3] = {fuzz::DoubleScalar(kHandle), fuzz::DoubleScalar(fuzz::Word32()),
                              fuzz::DoubleScalar(count)};
    mexFunction(5, plhs, 3, prhs);
    CheckRows(plhs, 4, count);
#elif defined(FUZZ_COMMAND_supblock) || defined(FUZZ_COMMAND_hipblock)
    // An empty window or one of 4 to about 2,600 samples, around the 2,048 of supblock's buffer.
    uint32_t first = fuzz::Word16() % 4000;
    uint32_t samples = fuzz::Byte() < 16 ? 0 : 4 + fuzz::Word16() % 2600;
    const mxArray *prhs[5] = {fuzz::DoubleScalar(kHandle), fuzz::DoubleScalar(fuzz::Word16()),
                              fuzz::DoubleScalar(first),
                              fuzz::DoubleScalar(static_cast<double>(first) + samples - 1),
                              fuzz::DoubleScalar(fuzz::Word16())};
    mexFunction(2, plhs, 5, prhs);
    CheckRows(plhs, 1, samples);
#elif defined(FUZZ_COMMAND_suplist) || defined(FUZZ_COMMAND_hiplist)
#if defined(FUZZ_COMMAND_suplist)
    constexpr size_t kDescriptionBytes = 32;
#else
    constexpr size_t kDescriptionBytes = 64;
#endif
    mexFunction(2, plhs, 0, nullptr);
    fuzz::ExpectOk(plhs[0]);
    fuzz::ExpectDeviceList(plhs[1], kDescriptionBytes, fuzz::Value(plhs[0]) == 1);
#elif defined(FUZZ_COMMAND_supopenindex) || defined(FUZZ_COMMAND_hipopenindex)
    // Indices around a short list, now and then a negative one or any 32-bit value.
    uint8_t pick = fuzz::Byte();
    double index = pick < 240 ? pick % 8 : pick < 248 ? -1.0 - pick % 4 : fuzz::Word32();
    const mxArray *prhs[1] = {fuzz::DoubleScalar(index)};
    mexFunction(3, plhs, 1, prhs);
    CheckOpen(plhs);
#else
#error "FUZZ_COMMAND_<command> names the command to fuzz"
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::SetInput(data, size);
    fuzz::interruptPending = fuzz::Byte() >= 250;
    try {
        Run();
    } catch (const fuzz::HostError &) {
        // An argument error: none of these calls should raise one.
        std::abort();
    } catch (const fuzz::HostOutOfMemory &) {
        // A driver that reports millions of devices, made into as many list elements.
    }
    fuzz::ReclaimHostMemory();
    return 0;
}
