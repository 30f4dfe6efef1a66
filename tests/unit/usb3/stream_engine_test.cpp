// The stream engine on its own, over the simulated bench's stand-in driver (no command, no
// host): a span taken from the memory ring stays as it was while the worker fills the rest, a
// stream that has ended gives its buffers back and keeps exactly its unread entries, a file
// stream writes its whole reads past the page cache and still keeps every entry, and the side
// file is JSON with every field, whatever bytes the bridge's texts hold.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

#include "acquisition_setup.h"
#include "simbench.h"
#include "stream_engine.h"
#include "usb3_link.h"

namespace {

std::vector<uint8_t> PatternBytes(uint32_t setup, uint32_t first, size_t count)
{
    std::vector<uint16_t> w[4];
    for (auto &row : w) {
        row.assign(count, 0);
    }
    simbench_pattern(setup, first, count, w[0].data(), w[1].data(), w[2].data(), w[3].data());
    std::vector<uint8_t> bytes(count * 8);
    for (size_t i = 0; i < count; ++i) {
        for (int k = 0; k < 4; ++k) {
            bytes[8 * i + 2 * k] = static_cast<uint8_t>(w[k][i]);
            bytes[8 * i + 2 * k + 1] = static_cast<uint8_t>(w[k][i] >> 8);
        }
    }
    return bytes;
}

std::vector<uint8_t> SpanBytes(const StreamSpan &span)
{
    std::vector<uint8_t> bytes(span.piece[0], span.piece[0] + span.pieceBytes[0]);
    bytes.insert(bytes.end(), span.piece[1], span.piece[1] + span.pieceBytes[1]);
    return bytes;
}

uint32_t Write(void *handle, uint16_t address, uint16_t data)
{
    return WriteUSB(handle, address, data);
}

class StreamEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        simbench_reset();
        ASSERT_EQ(FT_Create(nullptr, FT3_OPEN_BY_INDEX, &handle), 0u);
    }
    void TearDown() override { FT_Close(handle); }

    // What supstream's start does, to memory or to a file, the device sending at `rate`. The
    // device acquires from the start code on, and at a finite rate its FIFO overflows if this
    // thread is held back until the first read is queued (16 ms at 4e6 entries a second, seen on
    // two busy cores): it is paused until the stream runs.
    void Start(StreamEngine *s, uint64_t count, uint64_t ringEntries, double rate,
               const char *path = "")
    {
        ASSERT_EQ(simbench_set("fill_rate", std::isinf(rate) ? rate : 0), 0);
        StreamRequest request{handle, 70000, count, path, ringEntries};
        ASSERT_EQ(PrepareStream(s, request), kPrepared);
        ASSERT_EQ(OpenStreamReads(s), 0u);
        ASSERT_EQ(WriteSetupRegisters(handle, Write, kSetupShort, 70000, 0), 0u);
        ASSERT_EQ(SetStream(handle), 0u);
        ASSERT_EQ(RunStream(s), 0u);
        ASSERT_EQ(simbench_set("fill_rate", rate), 0);
    }

    void AwaitUnread(StreamEngine *s, uint64_t entries)
    {
        for (int i = 0; i < 10000 && StreamUnread(s) < entries; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GE(StreamUnread(s), entries);
    }

    FT_HANDLE handle = nullptr;
};

// The span is handed out without a copy: the worker must write only where the span is not, for
// as long as the span is held, even as it fills all the rest of the ring.
TEST_F(StreamEngineTest, SpanStaysWhileTheWorkerFillsTheRest)
{
    static StreamEngine s;
    Start(&s, UINT64_MAX, 4 * 131072, 4e6);
    AwaitUnread(&s, 131072);
    StreamSpan span = TakeStreamSpan(&s, 131072);
    ASSERT_EQ(span.entries, 131072u);
    EXPECT_EQ(span.position, 0u);
    AwaitUnread(&s, 4 * 131072);  // the ring is full around the span
    for (int i = 0; i < 10000 && s.lost == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(s.lost.load(), 0u) << "entries kept coming while the span was held";
    EXPECT_EQ(SpanBytes(span), PatternBytes(70000, 0, 131072));
    ConsumeStreamSpan(&s, span);
    StreamSpan next = TakeStreamSpan(&s, 10);
    EXPECT_EQ(next.position, 131072u);
    EXPECT_EQ(SpanBytes(next), PatternBytes(70000, 131072, 10));
    ConsumeStreamSpan(&s, next);
    RequestStreamStop(&s);
    ASSERT_TRUE(AwaitStream(&s, std::chrono::milliseconds(10000)));
    ReleaseStreamBuffers(&s);
    FreeStream(&s);
}

// Once ended and released: no read buffers, a ring of exactly the unread entries, in order, the
// blocks' positions kept; after the last of them is read, no ring either.
TEST_F(StreamEngineTest, EndedStreamKeepsOnlyItsUnreadEntries)
{
    static StreamEngine s;
    const uint64_t count = 3 * 131072 + 7;
    Start(&s, count, 2 * 131072, INFINITY);
    ASSERT_TRUE(AwaitStream(&s, std::chrono::milliseconds(10000)));
    EXPECT_EQ(s.ended.load(), kStreamEndedCount);
    StreamSpan skip = TakeStreamSpan(&s, 1000);
    ConsumeStreamSpan(&s, skip);
    uint64_t unread = StreamUnread(&s);
    ReleaseStreamBuffers(&s);
    EXPECT_EQ(s.readBuffers, nullptr);
    EXPECT_EQ(s.ringBytes, unread * 8);
    EXPECT_EQ(s.lost.load() + unread + 1000, count);
    std::vector<uint8_t> got;
    uint64_t first = UINT64_MAX;
    for (StreamSpan span = TakeStreamSpan(&s, 5000); span.entries > 0;
         span = TakeStreamSpan(&s, 5000)) {
        first = first == UINT64_MAX ? span.position : first;
        std::vector<uint8_t> bytes = SpanBytes(span);
        got.insert(got.end(), bytes.begin(), bytes.end());
        ConsumeStreamSpan(&s, span);
    }
    EXPECT_EQ(first, 1000u);
    EXPECT_EQ(got, PatternBytes(70000, 1000, unread));
    EXPECT_EQ(s.ring, nullptr) << "the last read gave the ring back";
    FreeStream(&s);
}

#ifdef __linux__
// On a file system that takes uncached writes: whole reads go past the page cache for as long
// as they come, and what is not a whole number of blocks still reaches the file, through the
// cache: the reads a stop ends part filled, and the last read of a count that ends inside one.
TEST_F(StreamEngineTest, FileStreamWritesUncachedAndKeepsEveryEntry)
{
    std::string path = ::testing::TempDir() + "uncached_stream.u16";
    auto removeFiles = [&path] {
        std::remove(path.c_str());
        std::remove((path + ".json").c_str());
    };
    removeFiles();
    int probe = open(path.c_str(), O_WRONLY | O_CREAT | O_DIRECT, 0600);
    if (probe < 0) {
        GTEST_SKIP() << ::testing::TempDir() << " takes no uncached writes";
    }
    close(probe);
    removeFiles();
    auto expectFileHolds = [&path](uint64_t entries) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        EXPECT_EQ(got.size(), entries * 8);
        EXPECT_TRUE(got == PatternBytes(70000, 0, entries)) << "the file differs from the stream";
    };
    static StreamEngine s;

    Start(&s, UINT64_MAX, 4 * 131072, 4e6, path.c_str());
    auto written = [] {
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.bytesWritten;
    };
    for (int i = 0; i < 10000 && written() < 4 * kStreamReadBytes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(written(), 4 * kStreamReadBytes);
    EXPECT_NE(fcntl(fileno(s.file), F_GETFL) & O_DIRECT, 0) << "whole reads went through the cache";
    RequestStreamStop(&s);
    ASSERT_TRUE(AwaitStream(&s, std::chrono::milliseconds(10000)));
    EXPECT_EQ(s.ended.load(), kStreamEndedStopped);
    EXPECT_NE(s.entries % (kStreamReadBytes / 8), 0u) << "the stop ended inside a read";
    expectFileHolds(s.entries);
    ReleaseStreamBuffers(&s);
    FreeStream(&s);
    removeFiles();

    const uint64_t count = 2 * 131072 + 7;
    Start(&s, count, 4 * 131072, INFINITY, path.c_str());
    ASSERT_TRUE(AwaitStream(&s, std::chrono::milliseconds(10000)));
    EXPECT_EQ(s.ended.load(), kStreamEndedCount);
    EXPECT_EQ(s.entries.load(), count);
    expectFileHolds(count);
    ReleaseStreamBuffers(&s);
    FreeStream(&s);
    removeFiles();
}
#endif

// Every field, and texts that are not UTF-8 (a Latin-1 é) as the characters they stand for.
TEST(StreamSideFile, EveryFieldAndAnyBytes)
{
    static StreamEngine s;
    s.path = ::testing::TempDir() + "side_\xE9.u16";
    s.setup = 3932160;
    s.count = UINT64_MAX;
    s.description = "Lab \"A\"\\\xE9\t";
    s.serialNumber = "S\xC3\xA9";
    std::strcpy(s.startUtc, "2027-01-04T00:00:00.000Z");
    s.entries = 12345;
    s.ended = kStreamEndedStopped;
    s.status = 0;
    ASSERT_TRUE(WriteStreamSideFile(s, "2027-01-04T00:00:01.500Z", 1.5));
    std::ifstream in(s.path + ".json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::ordered_json side = nlohmann::ordered_json::parse(text);
    std::vector<std::string> names;
    for (auto &item : side.items()) {
        names.push_back(item.key());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"format", "format_version", "data_file", "word_type",
                                               "byte_order", "words_per_entry", "bytes_per_entry",
                                               "setup", "count", "bridge", "start_utc", "end_utc",
                                               "entries", "seconds", "ended", "status"}));
    EXPECT_EQ(side["data_file"], "side_\xC3\xA9.u16");
    EXPECT_EQ(side["bridge"]["description"], "Lab \"A\"\\\xC3\xA9\t");
    EXPECT_EQ(side["bridge"]["serial_number"], "S\xC3\xA9");
    EXPECT_TRUE(side["count"].is_null());
    EXPECT_EQ(side["setup"], 3932160);
    EXPECT_EQ(side["entries"], 12345);
    EXPECT_EQ(side["seconds"], 1.5);
    EXPECT_EQ(side["ended"], "stopped");
    EXPECT_EQ(side["end_utc"], "2027-01-04T00:00:01.500Z");
    std::remove((s.path + ".json").c_str());
}

}  // namespace
