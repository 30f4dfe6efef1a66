// supopen against a device list that the simulated bench cannot produce: a driver whose fetch
// reports more or fewer records than were asked for, one that fills the handle of a failed
// create or reports success with no handle, records whose opened flag and handle disagree, and a
// prompt the host leaves by unwinding (an interrupt). The host and the D3XX calls are small fakes in this file, linked in place of Octave
// and the driver; the host's arrays are plain records behind the opaque mxArray pointer.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "d3xx_api.h"
#include "host.h"

namespace {

struct FakeArray {
    bool isChar;
    double value;
    std::string text;
};

struct Bench {
    std::vector<D3xxDeviceRecord> records;
    uint32_t reportedCount = 0;  // what the fetch hands back through its count
    uint32_t createStatus = FT3_OK;
    uintptr_t createdHandle = 0xABC000;
    std::deque<double> answers;  // prompt answers, in order
    std::vector<std::string> calls;
    std::vector<uintptr_t> closed;
    uint32_t createIndex = UINT32_MAX;
    std::string console;
    std::vector<FakeArray *> live;     // arrays created and not yet destroyed by the command
    std::set<void *> hostBlocks;       // from mxCalloc, not yet given back
    const void *listBuffer = nullptr;  // the buffer the fetch filled
    bool promptUnwinds = false;        // the prompt leaves the command as an interrupt does
};

// What the host throws through a command it leaves without returning (an interrupt at the prompt).
struct Unwind {};

Bench bench;

FakeArray *NewArray(bool isChar, double value, const char *text)
{
    FakeArray *array = new FakeArray{isChar, value, text};
    bench.live.push_back(array);
    return array;
}

const FakeArray *Of(const mxArray *array) { return static_cast<const FakeArray *>(array); }

}  // namespace

extern "C" {

// ---- the host ----
int mexPrintf(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    bench.console += text;
    return length;
}

void mexErrMsgIdAndTxt(const char *identifier, const char *message, ...)
{
    ADD_FAILURE() << "host error " << identifier << ": " << message;
    std::abort();
}

bool mxIsChar(const mxArray *array) { return Of(array)->isChar; }
size_t mxGetM(const mxArray *) { return 1; }
bool mxIsNumeric(const mxArray *array) { return !Of(array)->isChar; }
bool mxIsLogical(const mxArray *) { return false; }
bool mxIsEmpty(const mxArray *) { return false; }
double mxGetScalar(const mxArray *array) { return Of(array)->value; }
char *mxArrayToString(const mxArray *array)
{
    const std::string &text = Of(array)->text;
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
void *mxCalloc(size_t count, size_t size)
{
    void *block = std::calloc(count, size);
    bench.hostBlocks.insert(block);
    return block;
}
void mxFree(void *memory)
{
    bench.hostBlocks.erase(memory);
    std::free(memory);
}
mxArray *mxCreateString(const char *text) { return NewArray(true, 0, text); }
mxArray *mxCreateDoubleScalar(double value) { return NewArray(false, value, ""); }

void mxDestroyArray(mxArray *array)
{
    for (size_t i = 0; i < bench.live.size(); ++i) {
        if (bench.live[i] == array) {
            bench.live.erase(bench.live.begin() + static_cast<long>(i));
            delete static_cast<FakeArray *>(array);
            return;
        }
    }
    ADD_FAILURE() << "destroyed an array the command does not own";
}

mxArray *mexCallMATLABWithTrap(int, mxArray *argout[], int, mxArray *[], const char *name)
{
    EXPECT_STREQ(name, "input");
    if (bench.promptUnwinds) {
        throw Unwind();
    }
    if (bench.answers.empty()) {
        ADD_FAILURE() << "prompt with no answer left";
        argout[0] = NewArray(false, 0, "");
        return nullptr;
    }
    argout[0] = NewArray(false, bench.answers.front(), "");
    bench.answers.pop_front();
    return nullptr;
}

// ---- the driver ----
uint32_t FT_CreateDeviceInfoList(uint32_t *count)
{
    bench.calls.push_back("FT_CreateDeviceInfoList");
    *count = static_cast<uint32_t>(bench.records.size());
    return FT3_OK;
}

uint32_t FT_GetDeviceInfoList(D3xxDeviceRecord *list, uint32_t *count)
{
    bench.calls.push_back("FT_GetDeviceInfoList");
    bench.listBuffer = list;
    // Fills only what the caller asked for, but reports its own count.
    for (uint32_t i = 0; i < *count && i < bench.records.size(); ++i) {
        list[i] = bench.records[i];
    }
    *count = bench.reportedCount;
    return FT3_OK;
}

uint32_t FT_Create(void *arg, uint32_t flags, FT_HANDLE *handle)
{
    bench.calls.push_back("FT_Create");
    EXPECT_EQ(flags, FT3_OPEN_BY_INDEX);
    bench.createIndex = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    *handle = reinterpret_cast<FT_HANDLE>(bench.createdHandle);
    return bench.createStatus;
}

uint32_t FT_GetDriverVersion(FT_HANDLE, uint32_t *version)
{
    bench.calls.push_back("FT_GetDriverVersion");
    *version = 0x01020304;
    return FT3_OK;
}

uint32_t FT_Close(FT_HANDLE handle)
{
    bench.calls.push_back("FT_Close");
    bench.closed.push_back(reinterpret_cast<uintptr_t>(handle));
    return FT3_OK;
}

}  // extern "C"

namespace {

using Names = std::vector<std::string>;

D3xxDeviceRecord Record(const char *description, uint64_t openHandle = 0, bool openedFlag = false)
{
    D3xxDeviceRecord record{};
    record.Flags =
        FT3_FLAGS_SUPERSPEED | (openHandle || openedFlag ? uint32_t{FT3_FLAGS_OPENED} : 0u);
    record.Type = 600;
    std::strncpy(record.Description, description, sizeof record.Description);
    record.ftHandle = openHandle;
    return record;
}

struct Outputs {
    double ok;
    double handle;
    std::string description;
};

Outputs RunSupopen(const char *text)
{
    mxArray *input = NewArray(true, 0, text);
    mxArray *plhs[3] = {nullptr, nullptr, nullptr};
    const mxArray *prhs[1] = {input};
    mexFunction(3, plhs, 1, prhs);
    Outputs outputs{Of(plhs[0])->value, Of(plhs[1])->value, Of(plhs[2])->text};
    for (mxArray *array : plhs) {
        mxDestroyArray(array);
    }
    mxDestroyArray(input);
    EXPECT_TRUE(bench.live.empty()) << "the prompt or its answer was not destroyed";
    return outputs;
}

size_t Count(const std::string &text, const std::string &part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

class Supopen : public ::testing::Test {
protected:
    void SetUp() override { bench = Bench(); }
};

// The fetch claims five records for a buffer of two: only the two that the buffer holds are
// listed, recognised or offered, and a choice beyond them opens nothing.
TEST_F(Supopen, FetchReportingMoreRecordsThanTheBufferHolds)
{
    bench.records = {Record("A"), Record("B")};
    bench.reportedCount = 5;
    bench.answers = {3};
    Outputs out = RunSupopen("none");
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(out.handle, 0);
    EXPECT_EQ(out.description, "<none>");
    EXPECT_EQ(Count(bench.console, "\t Device["), 2u);
    EXPECT_NE(bench.console.find("\t(1) A\n\t(2) B\n"), std::string::npos);
    EXPECT_EQ(bench.console.find("\t(3)"), std::string::npos);
    EXPECT_EQ(bench.calls, (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList"}));
}

// The fetch hands back fewer records than were built: the list as it stands decides, both for
// what is printed and for which answers open a device.
TEST_F(Supopen, FetchReportingFewerRecords)
{
    bench.records = {Record("A"), Record("B"), Record("C")};
    bench.reportedCount = 1;
    bench.answers = {2};
    Outputs out = RunSupopen("B");
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(Count(bench.console, "\t Device["), 1u);
    EXPECT_EQ(bench.console.find("recognized"), std::string::npos);
    EXPECT_EQ(bench.calls, (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList"}));

    SetUp();
    bench.records = {Record("A"), Record("B"), Record("C")};
    bench.reportedCount = 2;
    Outputs second = RunSupopen("B");
    EXPECT_EQ(second.ok, 1);
    EXPECT_EQ(second.description, "B");
    EXPECT_EQ(bench.createIndex, 1u);
}

// A create that fails after filling its handle: the handle line shows what the driver left, and
// neither that value nor the handle closed just before reaches FT_Close again.
TEST_F(Supopen, FailedCreateClosesNothingFurther)
{
    bench.records = {Record("A", 0x7F3A00005000u)};
    bench.reportedCount = 1;
    bench.createStatus = FT3_DEVICE_NOT_FOUND;
    bench.createdHandle = 0x1234DEADBEEFu;
    Outputs out = RunSupopen("A");
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(out.handle, 0);
    EXPECT_EQ(out.description, "<none>");
    EXPECT_EQ(bench.closed, (std::vector<uintptr_t>{0x7F3A00005000u}));
    EXPECT_EQ(bench.calls,
              (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList", "FT_Close", "FT_Create"}));
    const std::string tail = "Connection failed! \n\t ftHandle=0xdeadbeef\n\t FT_Create = 2 \n";
    ASSERT_GE(bench.console.size(), tail.size());
    EXPECT_EQ(bench.console.substr(bench.console.size() - tail.size()), tail);
}

// A create that reports success but leaves the handle null opened nothing: ok 0, handle 0, and
// the failure on the console.
TEST_F(Supopen, SuccessfulCreateWithoutAHandleIsAFailedOpen)
{
    bench.records = {Record("A")};
    bench.reportedCount = 1;
    bench.createdHandle = 0;
    Outputs out = RunSupopen("A");
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(out.handle, 0);
    EXPECT_EQ(out.description, "<none>");
    const std::string tail =
        "Connection failed! \n\t ftHandle=0x0\n\t FT_Create = 0, but no handle \n";
    ASSERT_GE(bench.console.size(), tail.size());
    EXPECT_EQ(bench.console.substr(bench.console.size() - tail.size()), tail);
    EXPECT_EQ(bench.calls, (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList", "FT_Create"}));
}

// supopen knows an open device by the record's handle, not by its opened flag: a flag without a
// handle closes nothing (there is nothing to close), a handle without the flag is closed.
TEST_F(Supopen, AnOpenDeviceIsKnownByItsHandle)
{
    bench.records = {Record("A", 0, true)};
    bench.reportedCount = 1;
    EXPECT_EQ(RunSupopen("A").ok, 1);
    EXPECT_TRUE(bench.closed.empty());
    EXPECT_EQ(bench.console.find("Device is open."), std::string::npos);

    SetUp();
    D3xxDeviceRecord record = Record("A");
    record.ftHandle = 0x7F3A00009000u;
    bench.records = {record};
    bench.reportedCount = 1;
    EXPECT_EQ(RunSupopen("A").ok, 1);
    EXPECT_EQ(bench.closed, (std::vector<uintptr_t>{0x7F3A00009000u}));
}

// The device list lives in host memory, so the host reclaims it when it leaves the command at the
// prompt (Ctrl-C unwinds past the command, whose own release never runs); on a normal return
// the command gives it back itself.
TEST_F(Supopen, TheDeviceListIsHostMemory)
{
    bench.records = {Record("A"), Record("B")};
    bench.reportedCount = 2;
    bench.promptUnwinds = true;
    mxArray *input = NewArray(true, 0, "none");
    mxArray *plhs[3] = {nullptr, nullptr, nullptr};
    const mxArray *prhs[1] = {input};
    EXPECT_THROW(mexFunction(3, plhs, 1, prhs), Unwind);
    ASSERT_NE(bench.listBuffer, nullptr);
    EXPECT_EQ(bench.hostBlocks.count(const_cast<void *>(bench.listBuffer)), 1u)
        << "the list does not come from the host's allocator";
    for (void *block : bench.hostBlocks) {
        std::free(block);
    }
    for (FakeArray *array : bench.live) {
        delete array;
    }

    SetUp();
    bench.records = {Record("A")};
    bench.reportedCount = 1;
    EXPECT_EQ(RunSupopen("A").ok, 1);
    EXPECT_TRUE(bench.hostBlocks.empty()) << "the list was not given back";
}

}  // namespace
