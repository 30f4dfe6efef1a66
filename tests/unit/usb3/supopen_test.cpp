// supopen against a device list that the simulated bench cannot produce: a driver whose fetch
// reports more or fewer records than were asked for, and one that fills the handle of a failed
// create. The D3XX calls are small fakes in this file; the host is the shared fake host
// (tests/unit/host), both linked in place of the driver and Octave.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d3xx_api.h"
#include "fake_host.h"

namespace {

struct Bench {
    std::vector<D3xxDeviceRecord> records;
    uint32_t reportedCount = 0;   // what the fetch hands back through its count
    uint32_t createStatus = FT3_OK;
    uintptr_t createdHandle = 0xABC000;
    std::vector<std::string> calls;
    std::vector<uintptr_t> closed;
    uint32_t createIndex = UINT32_MAX;
};

Bench bench;

}  // namespace

extern "C" {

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

D3xxDeviceRecord Record(const char *description, uint64_t openHandle = 0)
{
    D3xxDeviceRecord record{};
    record.Flags = FT3_FLAGS_SUPERSPEED | (openHandle ? uint32_t{FT3_FLAGS_OPENED} : 0u);
    record.Type = 600;
    std::strncpy(record.Description, description, sizeof record.Description);
    record.ftHandle = openHandle;
    return record;
}

struct Outputs {
    double ok;
    double handle;
    std::string description;
    std::string console;
};

Outputs RunSupopen(const char *text, const std::vector<double> &answers = {})
{
    fakehost::AnswerPrompts(answers);
    fakehost::Outcome outcome = fakehost::Call(mexFunction, 3, {fakehost::Text(text)});
    EXPECT_EQ(outcome.errorId, "");
    EXPECT_EQ(outcome.unreleasedArrays, 0u) << "the prompt or its answer was not destroyed";
    EXPECT_EQ(outcome.unreleasedMemory, 0u) << "the text input was not released";
    return Outputs{outcome.Value(0), outcome.Value(1), outcome.texts[2], outcome.console};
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
    Outputs out = RunSupopen("none", {3});
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(out.handle, 0);
    EXPECT_EQ(out.description, "<none>");
    EXPECT_EQ(Count(out.console, "\t Device["), 2u);
    EXPECT_NE(out.console.find("\t(1) A\n\t(2) B\n"), std::string::npos);
    EXPECT_EQ(out.console.find("\t(3)"), std::string::npos);
    EXPECT_EQ(bench.calls, (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList"}));
}

// The fetch hands back fewer records than were built: the list as it stands decides, both for
// what is printed and for which answers open a device.
TEST_F(Supopen, FetchReportingFewerRecords)
{
    bench.records = {Record("A"), Record("B"), Record("C")};
    bench.reportedCount = 1;
    Outputs out = RunSupopen("B", {2});
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(Count(out.console, "\t Device["), 1u);
    EXPECT_EQ(out.console.find("recognized"), std::string::npos);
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
    EXPECT_EQ(bench.calls, (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList", "FT_Close",
                                  "FT_Create"}));
    const std::string tail = "Connection failed! \n\t ftHandle=0xdeadbeef\n\t FT_Create = 2 \n";
    ASSERT_GE(out.console.size(), tail.size());
    EXPECT_EQ(out.console.substr(out.console.size() - tail.size()), tail);
}

}  // namespace
