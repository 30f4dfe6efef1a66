// supopen against a device list that the simulated bench cannot produce: a driver whose fetch
// reports more or fewer records than were asked for, one that fills the handle of a failed
// create or reports success with no handle, records whose opened flag and handle disagree, and a
// prompt the host leaves by unwinding (an interrupt). The D3XX calls are the scripted driver of
// fake_d3xx.h, the host is the fake host, both from tests/support.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d3xx_api.h"
#include "fake_d3xx.h"
#include "fake_host.h"
#include "gtest_faults.h"
#include "host.h"

namespace {

using fakehost::Outcome;
using scripted::Step;
using Names = std::vector<std::string>;
using Steps = std::vector<Step>;

constexpr uint64_t kCreatedHandle = 0xABC000;
constexpr uint64_t kDriverVersion = 0x01020304;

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

// The fetch of the list: the driver counts the records, then hands them over (as many as the
// caller has room for) and reports reportedCount.
Steps ListSteps(const std::vector<D3xxDeviceRecord> &records, int64_t reportedCount)
{
    return {{"FT_CreateDeviceInfoList", FT3_OK, {}, static_cast<int64_t>(records.size())},
            {"FT_GetDeviceInfoList", FT3_OK, scripted::Bytes(records), reportedCount}};
}

Steps Then(Steps steps, const Steps &more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

const Steps kOpened = {{"FT_Create", FT3_OK, {}, -1, 1, kCreatedHandle},
                       {"FT_GetDriverVersion", FT3_OK, {}, -1, 1, kDriverVersion}};

// The handles FT_Close was given, and the record index FT_Create was asked for (checking that it
// was asked by index).
std::vector<uintptr_t> Closed()
{
    std::vector<uintptr_t> handles;
    for (const scripted::Call &call : scripted::Calls()) {
        if (call.fn == "FT_Close") {
            handles.push_back(reinterpret_cast<uintptr_t>(call.handle));
        }
    }
    return handles;
}

uint64_t CreateIndex()
{
    for (const scripted::Call &call : scripted::Calls()) {
        if (call.fn == "FT_Create") {
            EXPECT_EQ(call.arguments.at(1), FT3_OPEN_BY_INDEX);
            return call.arguments.at(0);
        }
    }
    ADD_FAILURE() << "no FT_Create";
    return UINT64_MAX;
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
    void SetUp() override
    {
        support::ReportFaultsAsTestFailures();
        fake_d3xx::Reset();
        fakehost::Reset();
    }
    void TearDown() override { EXPECT_EQ(scripted::StepsLeft(), 0u) << "script steps never used"; }
};

// The fetch claims five records for a buffer of two: only the two that the buffer holds are
// listed, recognised or offered, and a choice beyond them opens nothing.
TEST_F(Supopen, FetchReportingMoreRecordsThanTheBufferHolds)
{
    scripted::Script(ListSteps({Record("A"), Record("B")}, 5));
    Outcome out = RunSupopen("none", {3});
    EXPECT_EQ(out.Value(0), 0);
    EXPECT_EQ(out.Value(1), 0);
    EXPECT_EQ(out.texts[2], "<none>");
    EXPECT_EQ(Count(out.console, "\t Device["), 2u);
    EXPECT_NE(out.console.find("\t(1) A\n\t(2) B\n"), std::string::npos);
    EXPECT_EQ(out.console.find("\t(3)"), std::string::npos);
    EXPECT_EQ(scripted::CallNames(), (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList"}));
}

// The fetch hands back fewer records than were built: the list as it stands decides, both for
// what is printed and for which answers open a device.
TEST_F(Supopen, FetchReportingFewerRecords)
{
    const std::vector<D3xxDeviceRecord> records = {Record("A"), Record("B"), Record("C")};
    scripted::Script(ListSteps(records, 1));
    Outcome out = RunSupopen("B", {2});
    EXPECT_EQ(out.Value(0), 0);
    EXPECT_EQ(Count(out.console, "\t Device["), 1u);
    EXPECT_EQ(out.console.find("recognized"), std::string::npos);
    EXPECT_EQ(scripted::CallNames(), (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList"}));

    SetUp();
    scripted::Script(Then(ListSteps(records, 2), kOpened));
    Outcome second = RunSupopen("B");
    EXPECT_EQ(second.Value(0), 1);
    EXPECT_EQ(second.texts[2], "B");
    EXPECT_EQ(CreateIndex(), 1u);
}

// A create that fails after filling its handle: the handle line shows what the driver left, and
// neither that value nor the handle closed just before reaches FT_Close again.
TEST_F(Supopen, FailedCreateClosesNothingFurther)
{
    scripted::Script(
        Then(ListSteps({Record("A", 0x7F3A00005000u)}, 1),
             {{"FT_Close"}, {"FT_Create", FT3_DEVICE_NOT_FOUND, {}, -1, 1, 0x1234DEADBEEFu}}));
    Outcome out = RunSupopen("A");
    EXPECT_EQ(out.Value(0), 0);
    EXPECT_EQ(out.Value(1), 0);
    EXPECT_EQ(out.texts[2], "<none>");
    EXPECT_EQ(Closed(), (std::vector<uintptr_t>{0x7F3A00005000u}));
    EXPECT_EQ(scripted::CallNames(),
              (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList", "FT_Close", "FT_Create"}));
    const std::string tail = "Connection failed! \n\t ftHandle=0xdeadbeef\n\t FT_Create = 2 \n";
    ASSERT_GE(out.console.size(), tail.size());
    EXPECT_EQ(out.console.substr(out.console.size() - tail.size()), tail);
}

// A create that reports success but leaves the handle null opened nothing: ok 0, handle 0, and
// the failure on the console.
TEST_F(Supopen, SuccessfulCreateWithoutAHandleIsAFailedOpen)
{
    scripted::Script(Then(ListSteps({Record("A")}, 1), {{"FT_Create", FT3_OK, {}, -1, 1, 0}}));
    Outcome out = RunSupopen("A");
    EXPECT_EQ(out.Value(0), 0);
    EXPECT_EQ(out.Value(1), 0);
    EXPECT_EQ(out.texts[2], "<none>");
    const std::string tail =
        "Connection failed! \n\t ftHandle=0x0\n\t FT_Create = 0, but no handle \n";
    ASSERT_GE(out.console.size(), tail.size());
    EXPECT_EQ(out.console.substr(out.console.size() - tail.size()), tail);
    EXPECT_EQ(scripted::CallNames(),
              (Names{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList", "FT_Create"}));
}

// supopen knows an open device by the record's handle, not by its opened flag: a flag without a
// handle closes nothing (there is nothing to close), a handle without the flag is closed.
TEST_F(Supopen, AnOpenDeviceIsKnownByItsHandle)
{
    scripted::Script(Then(ListSteps({Record("A", 0, true)}, 1), kOpened));
    Outcome out = RunSupopen("A");
    EXPECT_EQ(out.Value(0), 1);
    EXPECT_TRUE(Closed().empty());
    EXPECT_EQ(out.console.find("Device is open."), std::string::npos);

    SetUp();
    D3xxDeviceRecord record = Record("A");
    record.ftHandle = 0x7F3A00009000u;
    scripted::Script(Then(ListSteps({record}, 1), Then({{"FT_Close"}}, kOpened)));
    EXPECT_EQ(RunSupopen("A").Value(0), 1);
    EXPECT_EQ(Closed(), (std::vector<uintptr_t>{0x7F3A00009000u}));
}

// The device list lives in host memory, so the host reclaims it when it leaves the command at the
// prompt (Ctrl-C unwinds past the command, whose own release never runs); on a normal return
// the command gives it back itself.
TEST_F(Supopen, TheDeviceListIsHostMemory)
{
    scripted::Script(ListSteps({Record("A"), Record("B")}, 2));
    fakehost::AnswerPrompts({});
    fakehost::InterruptAfterAnswers();
    Outcome interrupted = fakehost::Call(mexFunction, 3, {fakehost::Text("none")});
    EXPECT_TRUE(interrupted.interrupted);
    EXPECT_EQ(interrupted.prompts.size(), 1u);
    ASSERT_EQ(scripted::Calls().size(), 2u);
    const void *listBuffer = scripted::Calls()[1].buffer;
    ASSERT_NE(listBuffer, nullptr);
    const std::vector<const void *> &reclaimed = interrupted.unreleasedMemory;
    bool listReclaimed =
        std::find(reclaimed.begin(), reclaimed.end(), listBuffer) != reclaimed.end();
    EXPECT_TRUE(listReclaimed) << "the list does not come from the host's allocator";

    SetUp();
    scripted::Script(Then(ListSteps({Record("A")}, 1), kOpened));
    Outcome returned = RunSupopen("A");
    EXPECT_EQ(returned.Value(0), 1);
    EXPECT_TRUE(returned.unreleasedMemory.empty()) << "the list was not given back";
}

}  // namespace
