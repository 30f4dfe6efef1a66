// A recording made on the other system replays here: the same session written by the tap in the
// other form of the D3XX calls (Windows: an overlapped record as the pipe calls' sixth argument,
// reads queued with FT_ReadPipe; Linux and macOS: a time-out, reads queued with FT_ReadPipeAsync
// on FIFO 0) answers this system's calls, bytes and all. Built and run on both systems, so each
// direction is tried.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench.h"
#include "d3xx_api.h"
#include "d3xx_form.h"
#include "recording.h"
#include "replay.h"
#include "simbench.h"

namespace {

using d3xx_form::kBlocking;
using d3xx_form::QueueRead;

// A register read, the block request's acknowledgement read by FIFO index (Linux form) or by
// pipe (Windows form), and one queued read polled once and completed, as the other system's tap
// writes them.
#if FT3_WINDOWS_FORM
const char *const kOtherForm[] = {
    R"({"seq":1,"t_us":1,"dur_us":1,"fn":"FT_Create","handle":0,"args":{"arg":0,"flags":16},"status":0,"results":{"handle":4096}})",
    R"({"seq":2,"t_us":2,"dur_us":1,"fn":"FT_WritePipe","handle":4096,"args":{"pipe":2,"length":2,"timeout":1000},"status":0,"out_len":2,"out":"5200","results":{"transferred":2}})",
    R"({"seq":3,"t_us":3,"dur_us":1,"fn":"FT_ReadPipe","handle":4096,"args":{"pipe":130,"length":4,"timeout":1000},"status":0,"in_len":4,"in":"01020304","results":{"transferred":4}})",
    R"({"seq":4,"t_us":4,"dur_us":1,"fn":"FT_ReadPipeEx","handle":4096,"args":{"fifo":0,"length":2,"timeout":1000},"status":0,"in_len":2,"in":"cccc","results":{"transferred":2}})",
    R"({"seq":5,"t_us":5,"dur_us":1,"fn":"FT_InitializeOverlapped","handle":4096,"args":{"overlapped":1},"status":0,"results":{}})",
    R"({"seq":6,"t_us":6,"dur_us":1,"fn":"FT_ReadPipeAsync","handle":4096,"args":{"fifo":0,"length":4,"overlapped":1},"status":24,"in_len":0,"in":"","results":{"transferred":0}})",
    R"({"seq":7,"t_us":7,"dur_us":1,"fn":"FT_GetOverlappedResult","handle":4096,"args":{"overlapped":1,"wait":0},"status":25,"in_len":0,"in":"","results":{"transferred":0}})",
    R"({"seq":8,"t_us":8,"dur_us":1,"fn":"FT_GetOverlappedResult","handle":4096,"args":{"overlapped":1,"wait":0},"status":0,"in_len":4,"in":"0a0b0c0d","results":{"transferred":4}})",
    R"({"seq":9,"t_us":9,"dur_us":1,"fn":"FT_ReleaseOverlapped","handle":4096,"args":{"overlapped":1},"status":0,"results":{}})",
};
#else
const char *const kOtherForm[] = {
    R"({"seq":1,"t_us":1,"dur_us":1,"fn":"FT_Create","handle":0,"args":{"arg":0,"flags":16},"status":0,"results":{"handle":4096}})",
    R"({"seq":2,"t_us":2,"dur_us":1,"fn":"FT_WritePipe","handle":4096,"args":{"pipe":2,"length":2,"overlapped":0},"status":0,"out_len":2,"out":"5200","results":{"transferred":2}})",
    R"({"seq":3,"t_us":3,"dur_us":1,"fn":"FT_ReadPipe","handle":4096,"args":{"pipe":130,"length":4,"overlapped":0},"status":0,"in_len":4,"in":"01020304","results":{"transferred":4}})",
    R"({"seq":4,"t_us":4,"dur_us":1,"fn":"FT_ReadPipe","handle":4096,"args":{"pipe":130,"length":2,"overlapped":0},"status":0,"in_len":2,"in":"cccc","results":{"transferred":2}})",
    R"({"seq":5,"t_us":5,"dur_us":1,"fn":"FT_InitializeOverlapped","handle":4096,"args":{"overlapped":1},"status":0,"results":{}})",
    R"({"seq":6,"t_us":6,"dur_us":1,"fn":"FT_ReadPipe","handle":4096,"args":{"pipe":130,"length":4,"overlapped":1},"status":24,"in_len":0,"in":"","results":{"transferred":0}})",
    R"({"seq":7,"t_us":7,"dur_us":1,"fn":"FT_GetOverlappedResult","handle":4096,"args":{"overlapped":1,"wait":0},"status":25,"in_len":0,"in":"","results":{"transferred":0}})",
    R"({"seq":8,"t_us":8,"dur_us":1,"fn":"FT_GetOverlappedResult","handle":4096,"args":{"overlapped":1,"wait":0},"status":0,"in_len":4,"in":"0a0b0c0d","results":{"transferred":4}})",
    R"({"seq":9,"t_us":9,"dur_us":1,"fn":"FT_ReleaseOverlapped","handle":4096,"args":{"overlapped":1},"status":0,"results":{}})",
};
#endif

std::string WriteRecording(const std::string &name)
{
    std::string path = testing::TempDir() + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file
        << R"({"format":"ftbridge-recording","version":1,"family":"usb3","library":"other","host":"lab","start":"2027-01-04T00:00:00.000000Z","payload_budget":1024})"
        << "\n";
    for (const char *line : kOtherForm)
        file << line << "\n";
    return path;
}

void Replay(const std::string &path)
{
    recording::Recording loaded;
    ASSERT_EQ(recording::ReadRecording(path, &loaded), "");
    std::lock_guard<std::mutex> lock(simbench::TheBench().mutex);
    simbench::StartReplay(path, std::move(loaded), simbench::ReplayOptions());
}

simbench::ReplayStatus Status()
{
    std::lock_guard<std::mutex> lock(simbench::TheBench().mutex);
    return simbench::GetReplayStatus(simbench::Family::Usb3);
}

TEST(Usb3ReplayForm, ARecordingOfTheOtherSystemsFormReplaysHere)
{
    simbench_reset();
    std::string path = WriteRecording("usb3_other_form.jsonl");
    Replay(path);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Create(nullptr, FT3_OPEN_BY_INDEX, &handle), FT3_OK);
    ASSERT_NE(handle, nullptr);
    uint8_t request[2] = {0x52, 0x00};
    uint8_t answer[4] = {0, 0, 0, 0};
    uint8_t acknowledge[2] = {0, 0};
    uint32_t n = 0;
    EXPECT_EQ(FT_WritePipe(handle, kPipeOut, request, 2, &n, kBlocking), FT3_OK);
    EXPECT_EQ(FT_ReadPipe(handle, kPipeIn, answer, 4, &n, kBlocking), FT3_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
#if FT3_WINDOWS_FORM
    EXPECT_EQ(FT_ReadPipe(handle, kPipeIn, acknowledge, 2, &n, kBlocking), FT3_OK);
#else
    EXPECT_EQ(FT_ReadPipeEx(handle, kFifoIndex, acknowledge, 2, &n, kBlocking), FT3_OK);
#endif
    EXPECT_EQ(acknowledge[0], 0xCC);
    OVERLAPPED overlapped{};
    uint8_t queued[4] = {0, 0, 0, 0};
    uint32_t queuedCount = 0;
    ASSERT_EQ(FT_InitializeOverlapped(handle, &overlapped), FT3_OK);
    EXPECT_EQ(QueueRead(handle, queued, 4, &queuedCount, &overlapped), FT3_IO_PENDING);
    EXPECT_EQ(FT_GetOverlappedResult(handle, &overlapped, &queuedCount, 0), FT3_IO_INCOMPLETE);
    EXPECT_EQ(FT_GetOverlappedResult(handle, &overlapped, &queuedCount, 0), FT3_OK);
    EXPECT_EQ(queuedCount, 4u);
    EXPECT_EQ(std::vector<uint8_t>(queued, queued + 4), (std::vector<uint8_t>{10, 11, 12, 13}));
    EXPECT_EQ(FT_ReleaseOverlapped(handle, &overlapped), FT3_OK);
    simbench::ReplayStatus status = Status();
    EXPECT_FALSE(status.diverged) << status.recorded << " / " << status.came;
    EXPECT_EQ(status.answered, status.records);
    simbench_reset();
    std::remove(path.c_str());
}

// A queued read never matches a blocking one, whatever the form: the replay diverges there.
TEST(Usb3ReplayForm, ABlockingReadDoesNotMatchAQueuedOne)
{
    simbench_reset();
    std::string path = WriteRecording("usb3_other_form_diverging.jsonl");
    Replay(path);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Create(nullptr, FT3_OPEN_BY_INDEX, &handle), FT3_OK);
    uint8_t request[2] = {0x52, 0x00};
    uint8_t answer[4] = {0, 0, 0, 0};
    uint32_t n = 0;
    EXPECT_EQ(FT_WritePipe(handle, kPipeOut, request, 2, &n, kBlocking), FT3_OK);
    OVERLAPPED overlapped{};
    EXPECT_EQ(QueueRead(handle, answer, 4, &n, &overlapped), FT3_OTHER_ERROR);
    simbench::ReplayStatus status = Status();
    EXPECT_TRUE(status.diverged);
    EXPECT_EQ(status.record, 3u);
    EXPECT_NE(status.came.find("(another function)"), std::string::npos) << status.came;
    simbench_reset();
    std::remove(path.c_str());
}

}  // namespace
