// Fuzzes one command's whole call (its mexFunction, built in with FUZZ_COMMAND_<name>) through
// the fake host over the scripted driver answering from fuzzer input: the device lists of the
// open, list and open-by-index commands, and the FIFO and block data of the acquisitions, with every status, count and
// byte the driver may hand back, and any answer at the open commands' prompt. Beyond the
// sanitizers, the command's promises are checked: no host error; ok is 0 or 1; every output has
// its documented size; a failed call returns no data (zero rows, handle 0 and "<none>", an empty
// list); data words are 0 to 65535; a successful open returns a handle; a list's elements hold
// texts no longer than their record fields; no array is destroyed twice. A driver that reports
// millions of devices may exhaust the host with as many list elements: the host's own
// out-of-memory error then ends the list command, as it would in MATLAB.
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_host.h"
#include "fuzz_drivers.h"
#include "fuzz_input.h"

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

namespace {

using fakehost::Outcome;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

[[maybe_unused]] constexpr double kHandle = 140737488355328.0;  // 2^47

// The prompt's answer: a trapped error, text or a number.
fakehost::PromptAnswer PromptAnswer()
{
    fakehost::PromptAnswer answer;
    uint8_t kind = fuzz::Byte();
    if (kind < 16) {
        answer.kind = fakehost::PromptAnswer::kTrappedError;
    } else if (kind < 32) {
        answer.kind = fakehost::PromptAnswer::kText;
    } else {
        answer.kind = fakehost::PromptAnswer::kNumber;
        answer.number = static_cast<int8_t>(fuzz::Byte()) / 3.0;
    }
    return answer;
}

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

// A 1 x columns row of doubles; each value 0 to 65535, and 0 unless the row may hold data.
void ExpectRow(const Outcome &out, size_t slot, size_t columns, bool mayHoldData)
{
    Require(out.filled.at(slot) && out.classes[slot] == mxDOUBLE_CLASS && out.rows[slot] == 1 &&
            out.columns[slot] == columns);
    for (double value : out.outputs[slot]) {
        Require(value >= 0 && value <= 65535 && (mayHoldData || value == 0));
    }
}

void ExpectOk(const Outcome &out)
{
    Require(out.filled.at(0) && out.rows[0] == 1 && out.columns[0] == 1);
    Require(out.Value(0) == 0 || out.Value(0) == 1);
}

[[maybe_unused]] void CheckOpen(const Outcome &out)
{
    ExpectOk(out);
    Require(out.filled.at(1) && out.filled.at(2) && out.outputs[1].size() == 1);
    if (out.Value(0) == 0) {
        Require(out.Value(1) == 0 && out.classes[2] == mxCHAR_CLASS && out.texts[2] == "<none>");
    } else {
        Require(out.Value(1) != 0);
    }
}

[[maybe_unused]] void CheckRows(const Outcome &out, size_t rows, size_t columns)
{
    ExpectOk(out);
    bool ok = out.Value(0) == 1;
    for (size_t k = 1; k <= rows; ++k) {
        ExpectRow(out, k, columns, ok);
    }
}

// A list command's 1 x n struct array, empty unless ok: each element's two text fields,
// SerialNumber and Description, within their record fields.
[[maybe_unused]] void CheckList(const Outcome &out, size_t descriptionBytes)
{
    ExpectOk(out);
    Require(out.filled.at(1) && out.classes[1] == mxSTRUCT_CLASS && out.rows[1] == 1);
    Require(out.Value(0) == 1 || out.columns[1] == 0);
    const std::vector<std::string> &texts = out.fieldTexts[1];
    Require(texts.size() == 2 * out.columns[1]);
    for (size_t k = 0; k < texts.size(); k += 2) {
        Require(texts[k].size() <= 16 && texts[k + 1].size() <= descriptionBytes);
    }
}

using fakehost::Number;

Outcome Run()
{
#if defined(FUZZ_COMMAND_supopen)
    std::string text = Description("FTDI SuperSpeed-FIFO Bridge");
    Outcome out = fakehost::Call(mexFunction, 3, {fakehost::Text(text)});
    CheckOpen(out);
#elif defined(FUZZ_COMMAND_hipopen)
    std::string text = Description("Single RS232-HS");
    mxArray *flag = Number(fuzz::Byte() & 1);
    Outcome out = fakehost::Call(mexFunction, 3, {fakehost::Text(text), flag});
    CheckOpen(out);
#elif defined(FUZZ_COMMAND_supfifo) || defined(FUZZ_COMMAND_supflow) ||                            \
    defined(FUZZ_COMMAND_hipfifo)
    // Counts around the fixed buffers (512 entries for supfifo) and up to hipfifo's 8,191.
    uint32_t count = fuzz::Word16() % 8192;
    if (fuzz::Byte() < 200) {
        count %= 600;
    }
    mxArray *setup = Number(fuzz::Word32());
    Outcome out = fakehost::Call(mexFunction, 5, {Number(kHandle), setup, Number(count)});
    CheckRows(out, 4, count);
#elif defined(FUZZ_COMMAND_supblock) || defined(FUZZ_COMMAND_hipblock)
    // An empty window or one of 4 to about 2,600 samples, around the 2,048 of supblock's buffer.
    uint32_t first = fuzz::Word16() % 4000;
    uint32_t samples = fuzz::Byte() < 16 ? 0 : 4 + fuzz::Word16() % 2600;
    mxArray *parameter0 = Number(fuzz::Word16());
    mxArray *parameter3 = Number(fuzz::Word16());
    Outcome out = fakehost::Call(mexFunction, 2,
                                 {Number(kHandle), parameter0, Number(first),
                                  Number(static_cast<double>(first) + samples - 1), parameter3});
    CheckRows(out, 1, samples);
#elif defined(FUZZ_COMMAND_suplist) || defined(FUZZ_COMMAND_hiplist)
    Outcome out = fakehost::Call(mexFunction, 2, {});
    if (out.errorId == "MATLAB:nomem") {
        return Outcome();
    }
#if defined(FUZZ_COMMAND_suplist)
    CheckList(out, 32);
#else
    CheckList(out, 64);
#endif
#elif defined(FUZZ_COMMAND_supopenindex) || defined(FUZZ_COMMAND_hipopenindex)
    // Indices around a short list, now and then any 32-bit value or one that is no whole number
    // from 0 (refused before the driver is asked); half the time a serial number the records'
    // may have or not (a few letters of the input).
    uint8_t pick = fuzz::Byte();
    double index = pick < 232   ? pick % 8
                   : pick < 240 ? -1.0 - pick % 4
                   : pick < 248 ? 0.5 + pick % 4
                                : fuzz::Word32();
    Outcome out;
    if (fuzz::Byte() & 1) {
        std::string serial;
        for (uint8_t n = fuzz::Byte() % 17; n > 0; --n) {
            serial.push_back(static_cast<char>('A' + fuzz::Byte() % 4));
        }
        out = fakehost::Call(mexFunction, 3, {Number(index), fakehost::Text(serial)});
    } else {
        out = fakehost::Call(mexFunction, 3, {Number(index)});
    }
    if (index < 0 || index != static_cast<double>(static_cast<int64_t>(index))) {
        Require(out.errorId == "ftbridge:badArgument" && out.console.empty());
        out.errorId.clear();  // the one error this input asks for, checked here
        return out;
    }
    CheckOpen(out);
#else
#error "FUZZ_COMMAND_<command> names the command to fuzz"
#endif
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
#if defined(FUZZ_COMMAND_supopen) || defined(FUZZ_COMMAND_supfifo) ||                              \
    defined(FUZZ_COMMAND_supflow) || defined(FUZZ_COMMAND_supblock) ||                             \
    defined(FUZZ_COMMAND_suplist) || defined(FUZZ_COMMAND_supopenindex)
    fuzz::StartRun(data, size, fuzz::D3xxStep, 250);
#else
    fuzz::StartRun(data, size, fuzz::D2xxStep, 250);
#endif
    fakehost::AnswerPromptsFrom(PromptAnswer);
    Outcome out = Run();
    // An argument error: none of these calls should raise one.
    Require(out.errorId.empty() && !out.interrupted && out.strayDestroys == 0);
    fakehost::Reset();
    return 0;
}
