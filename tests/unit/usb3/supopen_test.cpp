// supopen against a device list that the simulated bench cannot produce: a driver whose fetch
// reports more or fewer records than were asked for, one that fills the handle of a failed
// create or reports success with no handle, records whose opened flag and handle disagree, and a
// prompt the host leaves by unwinding (an interrupt). The D3XX calls are a scripted fake in this
// file, linked in place of the driver; the host is the fake host of ../host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d3xx_api.h"
#include "fake_host.h"
#include "host.h"

namespace {

struct Driver {
    std::vector<D3xxDeviceRecord> records;
    uint32_t reportedCount = 0;  // what the fetch hands back through its count
    uint32_t createStatus = FT3_OK;
    uintptr_t createdHandle = 0xABC000;
    std::vector<std::string> calls;
    std::vector<uintptr_t> closed;
    uint32_t createIndex = UINT32_MAX;
    const void *listBuffer = nullptr;  // the buffer the fetch filled
};

Driver driver;

}  // namespace

extern "C" {

uint32_t FT_CreateDeviceInfoList(uint32_t *count)
{
    driver.calls.push_back("FT_CreateDeviceInfoList");
    *count = static_cast<uint32_t>(driver.records.size());
    return FT3_OK;
}

uint32_t FT_GetDeviceInfoList(D3xxDeviceRecord *list, uint32_t *count)
{
    driver.calls.push_back("FT_GetDeviceInfoList");
    driver.listBuffer = list;
    // Fills only what the caller asked for, but reports its own count.
    for (uint32_t i = 0; i < *count && i < driver.records.size(); ++i) {
        list[i] = driver.records[i];
    }
    *count = driver.reportedCount;
    return FT3_OK;
}

uint32_t FT_Create(void *arg, uint32_t flags, FT_HANDLE *handle)
{
    driver.calls.push_back("FT_Create");
    EXPECT_EQ(flags, FT3_OPEN_BY_INDEX);
    driver.createIndex = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    *handle = reinterpret_cast<FT_HANDLE>(driver.createdHandle);
    return driver.createStatus;
}

uint32_t FT_GetDriverVersion(FT_HANDLE, uint32_t *version)
{
    driver.calls.push_back("FT_GetDriverVersion");
    *version = 0x01020304;
    return FT3_OK;
}

uint32_t FT_Close(FT_HANDLE handle)
{
    driver.calls.push_back("FT_Close");
    driver.closed.push_back(reinterpret_cast<uintptr_t>(handle));
    return FT3_OK;
}

}  // extern "C"

namespace {

using fakehost::Outcome;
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

// One supopen call that returns: no host error, every answer given taken by a prompt and no
// prompt left without one, the three outputs set, every array it made given back or destroyed
// and none destroyed that it does not own.
Outcome RunSupopen(const char *text, const std::vector<double> &answers = {})
{
    fakehost::AnswerPrompts(answers);
    Outcome outcome = fakehost::Call(mexFunction, 3, {fakehost::Text(text)});
    EXPECT_EQ(outcome.errorId, "");
    EXPECT_FALSE(outcome.interrupted);
    EXPECT_EQ(outcome.prompts.size(), answers.size()) << "prompts and answers disagree";
    EXPECT_EQ(outcome.filled, std::vector<bool>(3, true));
    EXPECT_EQ(outcome.unreleasedArrays, 0u) << "the prompt or its answer was not destroyed";
    EXPECT_EQ(outcome.strayDestroys, 0u) << "destroyed an array the command does not own";
    return outcome;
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
    void SetUp() override { driver = Driver(); }
};

// The fetch claims five records for a buffer of two: only the two that the buffer holds are
// listed, recognised or offered, and a choice beyond them opens nothing.
TEST_F(Supopen, FetchReportingMoreRecordsThanTheBufferHolds)
{
    driver.records = {Record("A"), Record("B")};
    driver.reportedCount = 5;
    Outcome out = RunSupopen("none", {3});
    EXPECT_EQ(out.Value(0), 0);
    EXPECT_EQ(out.Value(1), 0);
    EXPECT_EQ(out.texts[2], "<none>");
    EXPECT_EQ(Count(out.console, "\t Device["), 2u);
    EXPECT_NE(out.console.find("\t(1) A\n\t(2) B\n"), std::string::npos);
    EXPECT_EQ(out.console.find("\t(3)"), std::string::npos);
    EXPECT_EQ(driver.calls, (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList"}));
}

// The fetch hands back fewer records than were built: the list as it stands decides, both for
// what is printed and for which answers open a device.
TEST_F(Supopen, FetchReportingFewerRecords)
{
    driver.records = {Record("A"), Record("B"), Record("C")};
    driver.reportedCount = 1;
    Outcome out = RunSupopen("B", {2});
    EXPECT_EQ(out.Value(0), 0);
    EXPECT_EQ(Count(out.console, "\t Device["), 1u);
    EXPECT_EQ(out.console.find("recognized"), std::string::npos);
    EXPECT_EQ(driver.calls, (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList"}));

    SetUp();
    driver.records = {Record("A"), Record("B"), Record("C")};
    driver.reportedCount = 2;
    Outcome second = RunSupopen("B");
    EXPECT_EQ(second.Value(0), 1);
    EXPECT_EQ(second.texts[2], "B");
    EXPECT_EQ(driver.createIndex, 1u);
}

// A create that fails after filling its handle: the handle line shows what the driver left, and
// neither that value nor the handle closed just before reaches FT_Close again.
TEST_F(Supopen, FailedCreateClosesNothingFurther)
{
    driver.records = {Record("A", 0x7F3A00005000u)};
    driver.reportedCount = 1;
    driver.createStatus = FT3_DEVICE_NOT_FOUND;
    driver.createdHandle = 0x1234DEADBEEFu;
    Outcome out = RunSupopen("A");
    EXPECT_EQ(out.Value(0), 0);
    EXPECT_EQ(out.Value(1), 0);
    EXPECT_EQ(out.texts[2], "<none>");
    EXPECT_EQ(driver.closed, (std::vector<uintptr_t>{0x7F3A00005000u}));
    EXPECT_EQ(driver.calls,
              (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList", "FT_Close", "FT_Create"}));
    const std::string tail = "Connection failed! \n\t ftHandle=0xdeadbeef\n\t FT_Create = 2 \n";
    ASSERT_GE(out.console.size(), tail.size());
    EXPECT_EQ(out.console.substr(out.console.size() - tail.size()), tail);
}

// A create that reports success but leaves the handle null opened nothing: ok 0, handle 0, and
// the failure on the console.
TEST_F(Supopen, SuccessfulCreateWithoutAHandleIsAFailedOpen)
{
    driver.records = {Record("A")};
    driver.reportedCount = 1;
    driver.createdHandle = 0;
    Outcome out = RunSupopen("A");
    EXPECT_EQ(out.Value(0), 0);
    EXPECT_EQ(out.Value(1), 0);
    EXPECT_EQ(out.texts[2], "<none>");
    const std::string tail =
        "Connection failed! \n\t ftHandle=0x0\n\t FT_Create = 0, but no handle \n";
    ASSERT_GE(out.console.size(), tail.size());
    EXPECT_EQ(out.console.substr(out.console.size() - tail.size()), tail);
    EXPECT_EQ(driver.calls,
              (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList", "FT_Create"}));
}

// supopen knows an open device by the record's handle, not by its opened flag: a flag without a
// handle closes nothing (there is nothing to close), a handle without the flag is closed.
TEST_F(Supopen, AnOpenDeviceIsKnownByItsHandle)
{
    driver.records = {Record("A", 0, true)};
    driver.reportedCount = 1;
    Outcome out = RunSupopen("A");
    EXPECT_EQ(out.Value(0), 1);
    EXPECT_TRUE(driver.closed.empty());
    EXPECT_EQ(out.console.find("Device is open."), std::string::npos);

    SetUp();
    D3xxDeviceRecord record = Record("A");
    record.ftHandle = 0x7F3A00009000u;
    driver.records = {record};
    driver.reportedCount = 1;
    EXPECT_EQ(RunSupopen("A").Value(0), 1);
    EXPECT_EQ(driver.closed, (std::vector<uintptr_t>{0x7F3A00009000u}));
}

// The device list lives in host memory, so the host reclaims it when it leaves the command at the
// prompt (Ctrl-C unwinds past the command, whose own release never runs); on a normal return
// the command gives it back itself.
TEST_F(Supopen, TheDeviceListIsHostMemory)
{
    driver.records = {Record("A"), Record("B")};
    driver.reportedCount = 2;
    fakehost::AnswerPrompts({});
    fakehost::InterruptAfterAnswers();
    Outcome interrupted = fakehost::Call(mexFunction, 3, {fakehost::Text("none")});
    EXPECT_TRUE(interrupted.interrupted);
    EXPECT_EQ(interrupted.prompts.size(), 1u);
    ASSERT_NE(driver.listBuffer, nullptr);
    const std::vector<const void *> &reclaimed = interrupted.unreleasedMemory;
    bool listReclaimed =
        std::find(reclaimed.begin(), reclaimed.end(), driver.listBuffer) != reclaimed.end();
    EXPECT_TRUE(listReclaimed) << "the list does not come from the host's allocator";

    SetUp();
    driver.records = {Record("A")};
    driver.reportedCount = 1;
    Outcome returned = RunSupopen("A");
    EXPECT_EQ(returned.Value(0), 1);
    EXPECT_TRUE(returned.unreleasedMemory.empty()) << "the list was not given back";
}

}  // namespace
