// The USB 3 side of the bench through the stand-in D3XX library's exported calls: the device
// list, opening and handle checks, the register, FIFO, stream and block frames and what the
// device answers, the settings that shape the answers, overlapped reads, faults, tampering and
// the transcript; the fill rate changed while a reader streams.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "d3xx_api.h"
#include "d3xx_form.h"
#include "device_model.h"
#include "driver_calls.h"
#include "simbench.h"

namespace {

using d3xx_form::kBlocking;
using d3xx_form::QueueRead;

using Bytes = std::vector<uint8_t>;
using simbench::BlockSample;
using simbench::CheckWord;
using simbench::FifoEntry;
using simbench::PatternEntry;

Bytes Frame(std::initializer_list<uint16_t> words)
{
    Bytes bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

uint16_t Word(const Bytes &bytes, size_t index)
{
    return static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

// Any three words with their right check word.
Bytes Checked(uint16_t w0, uint16_t w1, uint16_t w2)
{
    uint16_t w[3] = {w0, w1, w2};
    return Frame({w0, w1, w2, CheckWord(0xFFFF, w, 3)});
}

Bytes ReadFrame(uint16_t address)
{
    uint16_t w[3] = {0x0052, address, 0};
    return Frame({w[0], w[1], w[2], CheckWord(0xFFFF, w, 3)});
}

Bytes WriteFrame(uint16_t address, uint16_t data)
{
    uint16_t w[3] = {0x0057, address, data};
    return Frame({w[0], w[1], w[2], CheckWord(0xFFFF, w, 3)});
}

Bytes BlockFrame(uint16_t p0, uint16_t first, uint16_t last, uint16_t p3)
{
    uint16_t w[5] = {0x5959, p0, first, last, p3};
    return Frame({w[0], w[1], w[2], w[3], w[4], CheckWord(0xFFFF, w, 5)});
}

const Bytes kFifoFrame = {0x46, 0, 0, 0, 0, 0, 0xE7, 0xFE};
const Bytes kStreamFrame = {0x53, 0, 0, 0, 0, 0, 0xB3, 0xFE};

Bytes EntryBytes(const FifoEntry &e) { return Frame({e.w[0], e.w[1], e.w[2], e.w[3]}); }

std::vector<simbench_call> Transcript()
{
    std::vector<simbench_call> calls(simbench_transcript_count(SIMBENCH_USB3));
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(simbench_transcript_entry(SIMBENCH_USB3, i, &calls[i]), 0);
    return calls;
}

Bytes Wire()
{
    Bytes wire(simbench_wire(SIMBENCH_USB3, nullptr, 0));
    simbench_wire(SIMBENCH_USB3, wire.data(), wire.size());
    return wire;
}

// Reads queued on one overlapped record each, for the queue tests below.
struct QueuedReads {
    static constexpr size_t kReads = 3;
    OVERLAPPED records[kReads] = {};
    Bytes buffers[kReads];
    uint32_t counts[kReads] = {};

    // Records and buffers of `entries` each, made before the device is armed: at the full rate
    // its FIFO holds only 1.3 ms of entries.
    void Prepare(FT_HANDLE handle, uint32_t entries)
    {
        for (size_t i = 0; i < kReads; ++i) {
            ASSERT_EQ(FT_InitializeOverlapped(handle, &records[i]), FT3_OK);
            buffers[i].assign(8 * entries, 0xEE);
        }
    }
    // Queues read i over its whole buffer.
    uint32_t Queue(FT_HANDLE handle, size_t i)
    {
        return QueueRead(handle, buffers[i].data(), static_cast<uint32_t>(buffers[i].size()),
                         &counts[i], &records[i]);
    }
};

class Usb3Bench : public ::testing::Test {
protected:
    void SetUp() override
    {
        simbench_reset();
        ASSERT_EQ(simbench_set("fill_rate", INFINITY), 0);
        ASSERT_EQ(simbench_set("pipe_timeout_ms", 20), 0);
        ASSERT_EQ(FT_Create(nullptr, FT3_OPEN_BY_INDEX, &handle), FT3_OK);
    }
    void TearDown() override { simbench_reset(); }

    uint32_t Write(Bytes bytes)
    {
        uint32_t sent = 0;
        return FT_WritePipe(handle, kPipeOut, bytes.data(), static_cast<uint32_t>(bytes.size()),
                            &sent, kBlocking);
    }
    // Reads into a buffer prefilled with 0xEE; *got holds the whole buffer, *count the bytes.
    uint32_t Read(uint32_t length, Bytes *got, uint32_t *count = nullptr)
    {
        got->assign(length, 0xEE);
        uint32_t transferred = 12345;
        uint32_t status =
            FT_ReadPipe(handle, kPipeIn, got->data(), length, &transferred, kBlocking);
        if (count)
            *count = transferred;
        return status;
    }
    // One register transaction; the answer's four words.
    std::array<uint16_t, 4> Transact(const Bytes &request)
    {
        EXPECT_EQ(Write(request), FT3_OK);
        Bytes answer;
        uint32_t count = 0;
        EXPECT_EQ(Read(8, &answer, &count), FT3_OK);
        EXPECT_EQ(count, 8u);
        return {Word(answer, 0), Word(answer, 1), Word(answer, 2), Word(answer, 3)};
    }
    void Arm(uint32_t setup, uint16_t count)
    {
        Transact(WriteFrame(0x269, static_cast<uint16_t>(setup & 0xFFFF)));
        Transact(WriteFrame(0x26A, static_cast<uint16_t>(setup >> 16)));
        Transact(WriteFrame(0x26B, count));
        Transact(WriteFrame(0x268, 0x997D));
    }

    // Records and buffers of `entries` each, then the device armed and streaming, then every
    // read queued.
    void StreamIntoQueue(QueuedReads &q, uint32_t entries)
    {
        q.Prepare(handle, entries);
        Arm(0x42, 0);
        ASSERT_EQ(Write(kStreamFrame), FT3_OK);
        for (size_t i = 0; i < QueuedReads::kReads; ++i)
            ASSERT_EQ(q.Queue(handle, i), FT3_IO_PENDING);
    }

    FT_HANDLE handle = nullptr;
};

TEST_F(Usb3Bench, DeviceListRecordsAndTheRoomTheCallerGives)
{
    ASSERT_EQ(FT_Close(handle), FT3_OK);
    simbench_device devices[3];
    for (size_t k = 0; k < 3; ++k)
        simbench_device_defaults(SIMBENCH_USB3, k + 1, &devices[k]);
    const std::string full(32, 'D');  // fills the field: no terminating zero
    std::strcpy(devices[1].description, full.c_str());
    devices[2].open = 1;
    ASSERT_EQ(simbench_devices(SIMBENCH_USB3, devices, 3), 0) << simbench_last_error();

    uint32_t count = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT3_OK);
    ASSERT_EQ(count, 3u);
    D3xxDeviceRecord records[4];
    std::memset(records, 0xAB, sizeof records);
    ASSERT_EQ(FT_GetDeviceInfoList(records, &count), FT3_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(records[0].Flags, 4u);
    EXPECT_EQ(records[0].Type, 600u);
    EXPECT_EQ(records[0].ID, 0x0403601Fu);
    EXPECT_EQ(records[0].LocId, 1u);
    EXPECT_STREQ(records[0].SerialNumber, "SIM30001");
    EXPECT_STREQ(records[0].Description, "FTDI SuperSpeed-FIFO Bridge");
    EXPECT_EQ(records[0].ftHandle, 0u);
    EXPECT_EQ(std::memcmp(records[1].Description, full.data(), 32), 0);
    EXPECT_EQ(records[1].ftHandle, 0u);
    EXPECT_EQ(records[2].Flags, 4u | FT3_FLAGS_OPENED);
    EXPECT_NE(records[2].ftHandle, 0u);
    const uint8_t *guard = reinterpret_cast<const uint8_t *>(&records[3]);
    for (size_t i = 0; i < sizeof records[3]; ++i)
        ASSERT_EQ(guard[i], 0xAB) << i;

    // Room for one record: one is written, the count handed back is the list's.
    std::memset(records, 0xAB, sizeof records);
    count = 1;
    ASSERT_EQ(FT_GetDeviceInfoList(records, &count), FT3_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(records[0].LocId, 1u);
    guard = reinterpret_cast<const uint8_t *>(&records[1]);
    for (size_t i = 0; i < sizeof records[1]; ++i)
        ASSERT_EQ(guard[i], 0xAB) << i;

    // The handle of a device left open closes it; its record then shows it closed.
    count = 3;
    ASSERT_EQ(FT_GetDeviceInfoList(records, &count), FT3_OK);
    ASSERT_EQ(FT_Close(reinterpret_cast<FT_HANDLE>(records[2].ftHandle)), FT3_OK);
    ASSERT_EQ(FT_GetDeviceInfoList(records, &count), FT3_OK);
    EXPECT_EQ(records[2].Flags, 4u);
    EXPECT_EQ(records[2].ftHandle, 0u);
}

TEST_F(Usb3Bench, CreateChecksItsArgumentsAndNeverReusesHandles)
{
    const uint64_t base = 0x7F3A00001000;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(handle), base);
    FT_HANDLE other = nullptr;
    EXPECT_EQ(FT_Create(nullptr, FT3_OPEN_BY_INDEX, &other), FT3_DEVICE_NOT_OPENED);
    EXPECT_EQ(FT_Create(reinterpret_cast<void *>(1), FT3_OPEN_BY_INDEX, &other),
              FT3_DEVICE_NOT_FOUND);
    ASSERT_EQ(FT_Close(handle), FT3_OK);
    EXPECT_EQ(FT_Create(nullptr, 0x08, &other), FT3_INVALID_PARAMETER);
    EXPECT_EQ(FT_Create(nullptr, 0, &other), FT3_INVALID_PARAMETER);
    EXPECT_EQ(other, nullptr);
    ASSERT_EQ(FT_Create(nullptr, FT3_OPEN_BY_INDEX, &other), FT3_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(other), base + 4096);
    uint32_t version = 0;
    EXPECT_EQ(FT_GetDriverVersion(other, &version), FT3_OK);
    EXPECT_EQ(version, 0x01030004u);
    handle = other;
}

TEST_F(Usb3Bench, HandlesFromAHighBaseSurviveTheTripThroughADouble)
{
    ASSERT_EQ(FT_Close(handle), FT3_OK);
    ASSERT_EQ(simbench_set("usb3_handle_base", 9223372036854779904.0), 0);  // 2^63 + 4096
    ASSERT_EQ(FT_Create(nullptr, FT3_OPEN_BY_INDEX, &handle), FT3_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(handle), (uint64_t{1} << 63) + 4096);
    EXPECT_EQ(Transact(ReadFrame(0))[2], simbench::kStatusIdentity);
}

TEST_F(Usb3Bench, UnknownAndClosedHandlesAreRejectedByEveryCall)
{
    FT_HANDLE closed = handle;
    ASSERT_EQ(FT_Close(closed), FT3_OK);
    uint8_t buffer[8] = {0x52, 0, 0, 0, 0, 0, 0xB7, 0xFE};
    uint32_t n = 0, version = 0;
    OVERLAPPED ov{};
    for (FT_HANDLE h :
         {closed, reinterpret_cast<FT_HANDLE>(0x1234), static_cast<FT_HANDLE>(nullptr)}) {
        EXPECT_EQ(FT_GetDriverVersion(h, &version), FT3_INVALID_HANDLE);
        EXPECT_EQ(FT_Close(h), FT3_INVALID_HANDLE);
        EXPECT_EQ(FT_WritePipe(h, kPipeOut, buffer, 8, &n, kBlocking), FT3_INVALID_HANDLE);
        EXPECT_EQ(FT_ReadPipe(h, kPipeIn, buffer, 8, &n, kBlocking), FT3_INVALID_HANDLE);
        EXPECT_EQ(FT_InitializeOverlapped(h, &ov), FT3_INVALID_HANDLE);
        EXPECT_EQ(FT_GetOverlappedResult(h, &ov, &n, 0), FT3_INVALID_HANDLE);
        EXPECT_EQ(FT_ReleaseOverlapped(h, &ov), FT3_INVALID_HANDLE);
    }
    EXPECT_EQ(version, 0u);
    EXPECT_TRUE(Wire().empty());
    handle = nullptr;
}

TEST_F(Usb3Bench, RegisterReadWorkedFrame)
{
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB3, 1, 0, 0x1234), 0);
    const Bytes request = {0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB7, 0xFE};
    EXPECT_EQ(ReadFrame(0), request);
    std::array<uint16_t, 4> answer = Transact(request);
    EXPECT_EQ(answer[0], 0);       // level: nothing held
    EXPECT_EQ(answer[1], 0xEF5B);  // rotl16(0xFEB7) ^ 0x1234
    EXPECT_EQ(answer[2], 0x1234);
    EXPECT_EQ(answer[3], 0xFFFF);  // checksum of an empty FIFO
    EXPECT_EQ(Wire(), request);
}

TEST_F(Usb3Bench, StartCodeWorkedFrameArmsTheAcquisition)
{
    Transact(WriteFrame(0x269, 0x1170));
    Transact(WriteFrame(0x26A, 0x0001));
    Transact(WriteFrame(0x26B, 3));
    const Bytes start = {0x57, 0x00, 0x68, 0x02, 0x7D, 0x99, 0x0E, 0x63};
    EXPECT_EQ(WriteFrame(0x268, 0x997D), start);
    std::array<uint16_t, 4> ack = Transact(start);
    EXPECT_EQ(ack, (std::array<uint16_t, 4>{0xCCCC, 0x0057, 0x0268, 0x997D}));
    uint16_t stored = 0;
    ASSERT_EQ(simbench_register_get(SIMBENCH_USB3, 1, 0x26B, &stored), 0);
    EXPECT_EQ(stored, 3);

    std::array<uint16_t, 4> status = Transact(ReadFrame(0));
    FifoEntry held[3] = {PatternEntry(0x11170, 0), PatternEntry(0x11170, 1),
                         PatternEntry(0x11170, 2)};
    EXPECT_EQ(status[0], 3);
    EXPECT_EQ(status[3], simbench::FifoChecksum(0xFFFF, held, 3));
}

// Frames the device must not answer: a wrong check word, an unknown command with a right one,
// a read with a non-zero data word, a transfer shorter than a frame, a short block request.
struct IgnoredCase {
    const char *name;
    Bytes request;
};

class Usb3IgnoredFrame : public Usb3Bench, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(Usb3IgnoredFrame, GetsNoAnswerAndTheReadTimesOut)
{
    // An answer still unread is dropped by the new request as well.
    ASSERT_EQ(Write(ReadFrame(5)), FT3_OK);
    ASSERT_EQ(Write(GetParam().request), FT3_OK);
    Bytes got;
    uint32_t count = 99;
    EXPECT_EQ(Read(8, &got, &count), 19u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(got, Bytes(8, 0xEE));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Usb3IgnoredFrame,
    ::testing::Values(IgnoredCase{"bad_check", {0x52, 0, 0, 0, 0, 0, 0xB7, 0xFF}},
                      IgnoredCase{"unknown_command", Checked(0x0051, 0, 0)},
                      IgnoredCase{"read_with_data", Checked(0x0052, 0, 1)},
                      IgnoredCase{"seven_bytes", {0x52, 0, 0, 0, 0, 0, 0xB7}},
                      IgnoredCase{"block_of_ten", {0x59, 0x59, 0, 0, 0, 0, 3, 0, 0, 0}},
                      IgnoredCase{"block_bad_check",
                                  {0x59, 0x59, 0, 0, 0, 0, 3, 0, 0, 0, 0x6C, 0x6B}}),
    [](const ::testing::TestParamInfo<IgnoredCase> &param) { return param.param.name; });

TEST_F(Usb3Bench, NewRequestDropsTheUnreadAnswerOfTheLastOne)
{
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB3, 1, 5, 0x0505), 0);
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB3, 1, 6, 0x0606), 0);
    ASSERT_EQ(Write(ReadFrame(5)), FT3_OK);
    EXPECT_EQ(Transact(ReadFrame(6))[2], 0x0606);
    Bytes got;
    EXPECT_EQ(Read(8, &got), 19u);
}

TEST_F(Usb3Bench, FifoReadTakesEntriesFromTheHead)
{
    const uint32_t setup = 0x00C5A3F1;
    Arm(setup, 4);
    ASSERT_EQ(Write(kFifoFrame), FT3_OK);
    Bytes got;
    uint32_t count = 0;
    ASSERT_EQ(Read(16, &got, &count), FT3_OK);
    ASSERT_EQ(count, 16u);
    Bytes expected = EntryBytes(PatternEntry(setup, 0));
    Bytes second = EntryBytes(PatternEntry(setup, 1));
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(got, expected);

    // Level and checksum now cover the two entries left.
    FifoEntry rest[2] = {PatternEntry(setup, 2), PatternEntry(setup, 3)};
    std::array<uint16_t, 4> status = Transact(ReadFrame(0));
    EXPECT_EQ(status[0], 2);
    EXPECT_EQ(status[3], simbench::FifoChecksum(0xFFFF, rest, 2));

    // A read may end inside an entry: the rest of it comes with the next read.
    ASSERT_EQ(Write(kFifoFrame), FT3_OK);
    ASSERT_EQ(Read(12, &got, &count), FT3_OK);
    Bytes tail;
    ASSERT_EQ(Read(4, &tail, &count), FT3_OK);
    got.insert(got.end(), tail.begin(), tail.end());
    expected = EntryBytes(rest[0]);
    second = EntryBytes(rest[1]);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(got, expected);

    // Nothing left: the read waits for its time-out and delivers nothing.
    ASSERT_EQ(Write(kFifoFrame), FT3_OK);
    EXPECT_EQ(Read(8, &got, &count), 19u);
    EXPECT_EQ(count, 0u);
}

TEST_F(Usb3Bench, StreamDeliversEntriesAsTheyAreMade)
{
    ASSERT_EQ(simbench_set("fill_rate", 4000), 0);  // 20 entries in about 5 ms
    ASSERT_EQ(simbench_set("pipe_timeout_ms", 1000), 0);
    Arm(0x42, 20);
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    Bytes got;
    uint32_t count = 0;
    ASSERT_EQ(Read(160, &got, &count), FT3_OK);
    ASSERT_EQ(count, 160u);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(Bytes(got.begin() + 8 * i, got.begin() + 8 * i + 8),
                  EntryBytes(PatternEntry(0x42, i)))
            << i;
}

// The three worked block requests and a window whose length is not a multiple of four.
struct BlockCase {
    uint16_t p0, first, last, p3;
    Bytes wire;  // empty: not a worked example
    uint16_t entries;
};

class Usb3Block : public Usb3Bench, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(Usb3Block, AcknowledgesAndCapturesTheWindow)
{
    const BlockCase c = GetParam();
    Bytes request = BlockFrame(c.p0, c.first, c.last, c.p3);
    if (!c.wire.empty()) {
        EXPECT_EQ(request, c.wire);
    }
    Arm(0, 7);  // a capture in the FIFO beforehand is replaced
    ASSERT_EQ(Write(request), FT3_OK);
    Bytes ack;
    uint32_t count = 0;
    ASSERT_EQ(Read(2, &ack, &count), FT3_OK);
    EXPECT_EQ(ack, (Bytes{0xCC, 0xCC}));
    EXPECT_EQ(Transact(ReadFrame(0))[0], c.entries);
    ASSERT_EQ(Write(kFifoFrame), FT3_OK);
    Bytes got;
    ASSERT_EQ(Read(8u * c.entries, &got, &count), FT3_OK);
    for (uint32_t i = 0; i < 4u * c.entries; ++i)
        ASSERT_EQ(Word(got, i), BlockSample(c.p0, c.p3, c.first + i)) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Usb3Block,
    ::testing::Values(
        BlockCase{0, 0, 3, 0, {0x59, 0x59, 0, 0, 0, 0, 0x03, 0, 0, 0, 0x6C, 0x6A}, 1},
        BlockCase{0, 0, 2047, 0, {0x59, 0x59, 0, 0, 0, 0, 0xFF, 0x07, 0, 0, 0x94, 0x65}, 512},
        BlockCase{1, 100, 131, 2, {0x59, 0x59, 1, 0, 0x64, 0, 0x83, 0, 2, 0, 0xF6, 0x6A}, 8},
        BlockCase{0x0ABC, 10, 15, 0x7777, {}, 1}));

TEST_F(Usb3Bench, RefusedBlockRequestLeavesTheFifoAlone)
{
    ASSERT_EQ(simbench_set("block_ack", 0), 0);
    Arm(0, 7);
    ASSERT_EQ(Write(BlockFrame(0, 0, 3, 0)), FT3_OK);
    Bytes ack;
    ASSERT_EQ(Read(2, &ack), FT3_OK);
    EXPECT_EQ(ack, (Bytes{0, 0}));
    EXPECT_EQ(Transact(ReadFrame(0))[0], 7);
}

TEST_F(Usb3Bench, SettingsShapeWhatTheDeviceReports)
{
    ASSERT_EQ(simbench_set("extra_entries", 2), 0);
    ASSERT_EQ(simbench_set("checksum_error", 0x0100), 0);
    Arm(0x99, 4);
    std::vector<FifoEntry> held;
    for (uint32_t i = 0; i < 6; ++i)
        held.push_back(PatternEntry(0x99, i));
    std::array<uint16_t, 4> status = Transact(ReadFrame(0));
    EXPECT_EQ(status[0], 6);
    EXPECT_EQ(status[3], simbench::FifoChecksum(0xFFFF, held.data(), 6) ^ 0x0100);

    // A device that withholds 5 bytes ends the transfer short, without an error.
    ASSERT_EQ(simbench_set("short_block", 5), 0);
    ASSERT_EQ(Write(kFifoFrame), FT3_OK);
    Bytes got;
    uint32_t count = 0;
    ASSERT_EQ(Read(32, &got, &count), FT3_OK);
    EXPECT_EQ(count, 27u);
    EXPECT_EQ(got[27], 0xEE);
    ASSERT_EQ(simbench_set("short_block", INFINITY), 0);
    ASSERT_EQ(Write(kFifoFrame), FT3_OK);
    ASSERT_EQ(Read(8, &got, &count), FT3_OK);
    EXPECT_EQ(count, 0u);
}

#if !FT3_WINDOWS_FORM
// The Linux and macOS blocking calls end at their own time-out, whatever the pipe time-out: 0
// returns at once with what is there (19 when that is not everything), and a read the device
// never answers ends with 19 and nothing. FIFO 0 is pipe 0x82.
TEST_F(Usb3Bench, BlockingReadsEndAtTheirOwnTimeOut)
{
    ASSERT_EQ(simbench_set("pipe_timeout_ms", 600000), 0);
    Bytes got(8, 0xEE);
    uint32_t n = 77;
    EXPECT_EQ(FT_ReadPipe(handle, kPipeIn, got.data(), 8, &n, 0), FT3_TIMEOUT);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(FT_ReadPipeEx(handle, kFifoIndex, got.data(), 8, &n, 0), FT3_TIMEOUT);
    EXPECT_EQ(FT_ReadPipe(handle, kPipeIn, got.data(), 8, &n, 20), FT3_TIMEOUT);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(got, Bytes(8, 0xEE));
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB3, 1, 9, 0x0909), 0);
    Bytes frame = ReadFrame(9);
    ASSERT_EQ(FT_WritePipeEx(handle, kFifoIndex, frame.data(), 8, &n, 0), FT3_OK);
    EXPECT_EQ(n, 8u);
    // An answer that is there is taken at once even with time-out 0; asked for more, the read
    // times out with it.
    Bytes longer(16, 0xEE);
    EXPECT_EQ(FT_ReadPipe(handle, kPipeIn, longer.data(), 16, &n, 0), FT3_TIMEOUT);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(Word(longer, 2), 0x0909);
    ASSERT_EQ(Write(frame), FT3_OK);
    EXPECT_EQ(FT_ReadPipeEx(handle, kFifoIndex, got.data(), 8, &n, 0), FT3_OK);
    EXPECT_EQ(Word(got, 2), 0x0909);
}
#endif

TEST_F(Usb3Bench, PipesOtherThanTheBridgesAreRefused)
{
    Bytes frame = ReadFrame(0);
    uint32_t n = 0;
    EXPECT_EQ(FT_WritePipe(handle, kPipeIn, frame.data(), 8, &n, kBlocking), FT3_INVALID_PARAMETER);
    EXPECT_EQ(FT_WritePipe(handle, 0x03, frame.data(), 8, &n, kBlocking), FT3_INVALID_PARAMETER);
    EXPECT_EQ(FT_ReadPipe(handle, kPipeOut, frame.data(), 8, &n, kBlocking), FT3_INVALID_PARAMETER);
    OVERLAPPED ov{};
    ASSERT_EQ(FT_InitializeOverlapped(handle, &ov), FT3_OK);
#if FT3_WINDOWS_FORM
    EXPECT_EQ(FT_WritePipe(handle, kPipeOut, frame.data(), 8, &n, &ov), FT3_NOT_SUPPORTED);
#else
    // The calls by FIFO index take the index, never the pipe's number, as the vendor's do.
    EXPECT_EQ(FT_WritePipeEx(handle, kPipeOut, frame.data(), 8, &n, kBlocking),
              FT3_INVALID_PARAMETER);
    EXPECT_EQ(FT_ReadPipeEx(handle, kPipeIn, frame.data(), 8, &n, kBlocking),
              FT3_INVALID_PARAMETER);
    EXPECT_EQ(FT_ReadPipeAsync(handle, kPipeIn, frame.data(), 8, &n, &ov), FT3_INVALID_PARAMETER);
    EXPECT_EQ(FT_WritePipeAsync(handle, kFifoIndex, frame.data(), 8, &n, &ov), FT3_NOT_SUPPORTED);
#endif
    EXPECT_TRUE(Wire().empty());
}

TEST_F(Usb3Bench, OverlappedReadPendsForTheSetPolls)
{
    ASSERT_EQ(simbench_set("pending_polls", 3), 0);
    Arm(0x5, 2);
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    OVERLAPPED ov{};
    ASSERT_EQ(FT_InitializeOverlapped(handle, &ov), FT3_OK);
    Bytes got(16, 0xEE);
    uint32_t n = 0;
    ASSERT_EQ(QueueRead(handle, got.data(), 16, &n, &ov), FT3_IO_PENDING);
    EXPECT_EQ(got, Bytes(16, 0xEE));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FT_GetOverlappedResult(handle, &ov, &n, 0), FT3_IO_INCOMPLETE);
    ASSERT_EQ(FT_GetOverlappedResult(handle, &ov, &n, 0), FT3_OK);
    EXPECT_EQ(n, 16u);
    Bytes expected = EntryBytes(PatternEntry(5, 0));
    Bytes second = EntryBytes(PatternEntry(5, 1));
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(got, expected);
    // Completed: no read is queued on the record any more.
    EXPECT_EQ(FT_GetOverlappedResult(handle, &ov, &n, 0), FT3_INVALID_PARAMETER);

    std::vector<simbench_call> calls = Transcript();
    bool merged = false;
    for (const simbench_call &c : calls)
        merged = merged ||
                 (std::string(c.fn) == "FT_GetOverlappedResult" && c.status == 25 && c.repeat == 3);
    EXPECT_TRUE(merged);
    ASSERT_EQ(FT_ReleaseOverlapped(handle, &ov), FT3_OK);
}

TEST_F(Usb3Bench, OverlappedRecordsMustBeInitialisedAndNotReleased)
{
    Bytes got(8);
    uint32_t n = 0;
    OVERLAPPED never{};
    EXPECT_EQ(QueueRead(handle, got.data(), 8, &n, &never), FT3_INVALID_PARAMETER);
    EXPECT_EQ(FT_GetOverlappedResult(handle, &never, &n, 0), FT3_INVALID_PARAMETER);
    EXPECT_EQ(FT_ReleaseOverlapped(handle, &never), FT3_INVALID_PARAMETER);
    OVERLAPPED released{};
    ASSERT_EQ(FT_InitializeOverlapped(handle, &released), FT3_OK);
    ASSERT_EQ(FT_ReleaseOverlapped(handle, &released), FT3_OK);
    EXPECT_EQ(QueueRead(handle, got.data(), 8, &n, &released), FT3_INVALID_PARAMETER);
    EXPECT_EQ(FT_ReleaseOverlapped(handle, &released), FT3_INVALID_PARAMETER);
}

TEST_F(Usb3Bench, OverlappedReadCanCompleteAtOnce)
{
    ASSERT_EQ(simbench_set("pending_polls", -1), 0);
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB3, 1, 9, 0x0909), 0);
    ASSERT_EQ(Write(ReadFrame(9)), FT3_OK);
    OVERLAPPED ov{};
    ASSERT_EQ(FT_InitializeOverlapped(handle, &ov), FT3_OK);
    Bytes got(8);
    uint32_t n = 0;
    ASSERT_EQ(QueueRead(handle, got.data(), 8, &n, &ov), FT3_OK);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(Word(got, 2), 0x0909);
}

TEST_F(Usb3Bench, FaultsFireOnTheirCallAndAreCounted)
{
    ASSERT_EQ(simbench_fault(SIMBENCH_USB3, "FT_WritePipe", 2, FT3_IO_ERROR, 0), 0);
    EXPECT_EQ(Write(ReadFrame(1)), FT3_OK);
    EXPECT_EQ(Write(ReadFrame(2)), FT3_IO_ERROR);
    EXPECT_EQ(Write(ReadFrame(3)), FT3_OK);
    EXPECT_EQ(simbench_fired(SIMBENCH_USB3, "FT_WritePipe"), 1u);
    // The faulted write reached nothing: the wire holds the other two.
    Bytes wire = ReadFrame(1);
    Bytes third = ReadFrame(3);
    wire.insert(wire.end(), third.begin(), third.end());
    EXPECT_EQ(Wire(), wire);

    ASSERT_EQ(simbench_fault(SIMBENCH_USB3, "FT_ReadPipe", 2, 17, 1), 0);
    Bytes got;
    EXPECT_EQ(Read(8, &got), FT3_OK);
    EXPECT_EQ(Read(8, &got), 17u);
    EXPECT_EQ(Read(8, &got), 17u);
    EXPECT_EQ(got, Bytes(8, 0xEE));
    EXPECT_EQ(simbench_fired(SIMBENCH_USB3, "FT_ReadPipe"), 2u);

    // A faulted open hands out no handle.
    ASSERT_EQ(FT_Close(handle), FT3_OK);
    ASSERT_EQ(simbench_fault(SIMBENCH_USB3, "FT_Create", 1, FT3_DEVICE_NOT_FOUND, 0), 0);
    FT_HANDLE none = nullptr;
    EXPECT_EQ(FT_Create(nullptr, FT3_OPEN_BY_INDEX, &none), FT3_DEVICE_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(FT_Create(nullptr, FT3_OPEN_BY_INDEX, &handle), FT3_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(handle), 0x7F3A00001000u + 4096);

    simbench_clear_faults();
    EXPECT_EQ(simbench_fired(SIMBENCH_USB3, "FT_ReadPipe"), 0u);
    EXPECT_NE(simbench_fault(SIMBENCH_USB3, "FT_Open", 1, 4, 0), 0);  // a D2XX call
}

TEST_F(Usb3Bench, TamperedReadsAreCutOrCorrupted)
{
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB3, 1, 7, 0x0707), 0);
    ASSERT_EQ(simbench_tamper_truncate(1, 3), 0);
    ASSERT_EQ(simbench_tamper_xor(2, 1, 0xFFFF), 0);
    ASSERT_EQ(Write(ReadFrame(7)), FT3_OK);
    Bytes got;
    uint32_t count = 0;
    ASSERT_EQ(Read(8, &got, &count), FT3_OK);
    EXPECT_EQ(count, 3u);
    uint16_t check = Word(ReadFrame(7), 3);
    Bytes untouched =
        Frame({0, static_cast<uint16_t>(simbench::Rotl16(check) ^ 0x0707), 0x0707, 0xFFFF});
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), Bytes(untouched.begin(), untouched.begin() + 3));
    EXPECT_EQ(Bytes(got.begin() + 3, got.end()), Bytes(5, 0xEE));
    // The xor was armed for the second read from then on, which is this one.
    std::array<uint16_t, 4> answer = Transact(ReadFrame(7));
    EXPECT_EQ(answer[1], static_cast<uint16_t>(~(simbench::Rotl16(check) ^ 0x0707)));
    EXPECT_EQ(answer[2], 0x0707);
}

TEST_F(Usb3Bench, TranscriptRecordsArgumentsBytesAndMergesRepeats)
{
    simbench_clear_transcript();
    uint32_t version = 0, count = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(FT_GetDriverVersion(handle, &version), FT3_OK);
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT3_OK);
    Bytes answer;
    ASSERT_EQ(Write(ReadFrame(0)), FT3_OK);
    ASSERT_EQ(Read(8, &answer), FT3_OK);
    std::vector<simbench_call> calls = Transcript();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_STREQ(calls[0].fn, "FT_GetDriverVersion");
    EXPECT_EQ(calls[0].repeat, 3u);
    EXPECT_EQ(calls[0].handle, reinterpret_cast<uintptr_t>(handle));
    ASSERT_EQ(calls[0].arg_count, 1u);
    EXPECT_EQ(calls[0].args[0], 0x01030004);
    EXPECT_STREQ(calls[1].fn, "FT_CreateDeviceInfoList");
    EXPECT_EQ(calls[1].args[0], 1);
    EXPECT_STREQ(calls[2].fn, "FT_WritePipe");
    // The pipe, the length and, in the Linux and macOS form, the call's time-out.
    ASSERT_EQ(calls[2].arg_count, FT3_WINDOWS_FORM ? 2u : 3u);
    EXPECT_EQ(calls[2].args[0], 2);
    EXPECT_EQ(calls[2].args[1], 8);
#if !FT3_WINDOWS_FORM
    EXPECT_EQ(calls[2].args[2], kBlocking);
#endif
    EXPECT_EQ(Bytes(calls[2].out, calls[2].out + calls[2].out_count), ReadFrame(0));
    EXPECT_STREQ(calls[3].fn, "FT_ReadPipe");
    EXPECT_EQ(calls[3].args[0], 0x82);
    EXPECT_EQ(Bytes(calls[3].in, calls[3].in + calls[3].in_count), answer);
    EXPECT_EQ(calls[3].repeat, 1u);
}

// ---- Streams at full scale, overflow, abort ----

// The reference bytes of pattern entries first .. first + count - 1, from the documented formula.
Bytes PatternBytes(uint32_t setup, uint32_t first, uint32_t count)
{
    Bytes bytes;
    bytes.reserve(8 * size_t{count});
    for (uint32_t i = first; i < first + count; ++i) {
        FifoEntry e = PatternEntry(setup, i);
        for (uint16_t w : e.w) {
            bytes.push_back(static_cast<uint8_t>(w & 0xFF));
            bytes.push_back(static_cast<uint8_t>(w >> 8));
        }
    }
    return bytes;
}

// A stream is not bounded by the FIFO's depth or the entry count: a million entries (with noise,
// so no entry repeats) arrive over two reads, the first ending inside an entry.
TEST_F(Usb3Bench, StreamOfAMillionEntriesCarriesThePattern)
{
    const uint32_t setup = 0x03C5A3F1;  // noise 15 LSB
    const uint32_t entries = 1000000;
    Arm(setup, 16);
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    Bytes first, second;
    uint32_t count = 0;
    ASSERT_EQ(Read(4000005, &first, &count), FT3_OK);
    ASSERT_EQ(count, 4000005u);
    ASSERT_EQ(Read(8 * entries - 4000005, &second, &count), FT3_OK);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_TRUE(first == PatternBytes(setup, 0, entries));
    EXPECT_EQ(Transact(ReadFrame(0))[2] & simbench::kStatusOverflow, 0);
}

// A read posted on the pipe takes entries as they are made, so a stream longer than the FIFO at
// a finite rate never overflows; the FIFO fills only while no read is posted, and an entry due
// when it is full is lost: the stream then ends short once the FIFO is read empty.
TEST_F(Usb3Bench, StreamOverflowsOnlyWhenTheHostFallsBehind)
{
    ASSERT_EQ(simbench_set("fill_rate", 1e6), 0);
    ASSERT_EQ(simbench_set("pipe_timeout_ms", 2000), 0);
    Arm(0x42, 0);
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    Bytes got;
    uint32_t count = 0;
    ASSERT_EQ(Read(8 * 150000, &got, &count), FT3_OK);  // 0.15 s of entries, beyond the depth
    // Asked at once: the stream goes on without a read, and overflows 65 ms later.
    EXPECT_EQ(Transact(ReadFrame(0))[2] & simbench::kStatusOverflow, 0);
    EXPECT_EQ(count, 8u * 150000);
    EXPECT_TRUE(got == PatternBytes(0x42, 0, 150000));

    // The host falls behind: 100 ms without a read is more than 65,535 entries.
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Read(8 * 200000, &got, &count), FT3_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    ASSERT_EQ(count, 8u * simbench::kFifoCapacity);
    EXPECT_TRUE(Bytes(got.begin(), got.begin() + count) ==
                PatternBytes(0x42, 150000, simbench::kFifoCapacity));
    std::array<uint16_t, 4> status = Transact(ReadFrame(0));
    EXPECT_EQ(status[2] & (simbench::kStatusOverflow | simbench::kStatusFilling),
              simbench::kStatusOverflow);
    // Nothing follows the short end; a new start code clears the overflow.
    ASSERT_EQ(simbench_set("pipe_timeout_ms", 20), 0);
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    EXPECT_EQ(Read(8, &got, &count), FT3_OK);
    EXPECT_EQ(count, 0u);
    Transact(WriteFrame(0x268, 0x997D));
    EXPECT_EQ(Transact(ReadFrame(0))[2] & simbench::kStatusOverflow, 0);
}

// A stream that lasts longer than the pipe time-out at the device's rate still completes: the
// time-out counts from the last byte that came. Asked without waiting, a queued read the device
// is still sending answers "not complete" at once, so the caller's own bound and its interrupt
// check run meanwhile.
TEST_F(Usb3Bench, StreamLongerThanThePipeTimeOutCompletesAndPollsDoNotBlock)
{
    enum class Mode { Blocking, OverlappedWait, OverlappedPoll };
    const uint32_t entries = 20000;  // 0.2 s at 1e5 entries a second: four pipe time-outs
    for (Mode mode : {Mode::Blocking, Mode::OverlappedWait, Mode::OverlappedPoll}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ASSERT_EQ(simbench_set("fill_rate", 1e5), 0);
        ASSERT_EQ(simbench_set("pipe_timeout_ms", 50), 0);
        Arm(0x42, 0);
        ASSERT_EQ(Write(kStreamFrame), FT3_OK);
        Bytes got(8 * entries, 0xEE);
        uint32_t n = 0, status = 0, incomplete = 0;
        OVERLAPPED ov{};
        if (mode == Mode::Blocking) {
            status = FT_ReadPipe(handle, kPipeIn, got.data(), 8 * entries, &n, kBlocking);
        } else {
            ASSERT_EQ(FT_InitializeOverlapped(handle, &ov), FT3_OK);
            ASSERT_EQ(QueueRead(handle, got.data(), 8 * entries, &n, &ov), FT3_IO_PENDING);
            int32_t wait = mode == Mode::OverlappedWait ? 1 : 0;
            while ((status = FT_GetOverlappedResult(handle, &ov, &n, wait)) == FT3_IO_INCOMPLETE)
                ++incomplete;
            EXPECT_EQ(FT_ReleaseOverlapped(handle, &ov), FT3_OK);
        }
        EXPECT_EQ(status, FT3_OK);
        ASSERT_EQ(n, 8u * entries);
        EXPECT_TRUE(got == PatternBytes(0x42, 0, entries));
        if (mode == Mode::OverlappedPoll)
            EXPECT_GT(incomplete, 0u);
        else
            EXPECT_EQ(incomplete, 0u);
    }
    // Once the device stops, the read still ends one time-out after the last byte.
    ASSERT_EQ(simbench_set("level_cap", 100), 0);
    Arm(0x42, 0);
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    Bytes got;
    uint32_t count = 0;
    EXPECT_EQ(Read(8 * 200, &got, &count), 19u);
    EXPECT_EQ(count, 8u * 100);
}

TEST_F(Usb3Bench, AbortEndsAQueuedReadWithTheBytesSentSoFar)
{
    ASSERT_EQ(simbench_set("fill_rate", 2000), 0);  // an entry every 0.5 ms
    ASSERT_EQ(simbench_set("pending_polls", 1000000), 0);
    Arm(0x7, 0);
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    OVERLAPPED ov{};
    ASSERT_EQ(FT_InitializeOverlapped(handle, &ov), FT3_OK);
    Bytes got(8000, 0xEE);
    uint32_t n = 0;
    ASSERT_EQ(QueueRead(handle, got.data(), 8000, &n, &ov), FT3_IO_PENDING);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(FT_GetOverlappedResult(handle, &ov, &n, 0), FT3_IO_INCOMPLETE);

    EXPECT_EQ(FT_AbortPipe(nullptr, kPipeIn), FT3_INVALID_HANDLE);
    EXPECT_EQ(FT_AbortPipe(handle, 0x81), FT3_INVALID_PARAMETER);
    ASSERT_EQ(simbench_fault(SIMBENCH_USB3, "FT_GetOverlappedResult", 1, FT3_IO_ERROR, 0), 0);
    ASSERT_EQ(FT_AbortPipe(handle, kPipeIn), FT3_OK);
    // An armed fault still answers first, and the aborted read waits for the next call.
    EXPECT_EQ(FT_GetOverlappedResult(handle, &ov, &n, 1), FT3_IO_ERROR);
    n = 0;
    EXPECT_EQ(FT_GetOverlappedResult(handle, &ov, &n, 1), FT3_OPERATION_ABORTED);
    EXPECT_GE(n, 8u * 40);
    EXPECT_LT(n, 8000u);
    EXPECT_EQ(n % 8, 0u);
    EXPECT_TRUE(Bytes(got.begin(), got.begin() + n) == PatternBytes(0x7, 0, n / 8));
    EXPECT_EQ(Bytes(got.begin() + n, got.end()), Bytes(8000 - n, 0xEE));
    EXPECT_EQ(FT_GetOverlappedResult(handle, &ov, &n, 0), FT3_INVALID_PARAMETER);
    EXPECT_EQ(FT_ReleaseOverlapped(handle, &ov), FT3_OK);
}

// A fault with status 0 reports success and does nothing else, for every call: no handle, no
// bytes, no count handed back, no change on the device.
TEST_F(Usb3Bench, StatusZeroFaultsReportSuccessAndDoNothing)
{
    const uint32_t untouched = 0xA5A5A5A5;
    OVERLAPPED ov{};
    ASSERT_EQ(FT_InitializeOverlapped(handle, &ov), FT3_OK);
    struct Case {
        const char *fn;
        std::function<uint32_t(uint32_t *word, Bytes *bytes)> call;
    };
    const Bytes frame = WriteFrame(0x123, 0x4567);
    D3xxDeviceRecord records[2];
    std::vector<Case> cases = {
        {"FT_CreateDeviceInfoList",
         [&](uint32_t *w, Bytes *) { return FT_CreateDeviceInfoList(w); }},
        {"FT_GetDeviceInfoList",
         [&](uint32_t *w, Bytes *) { return FT_GetDeviceInfoList(records, w); }},
        {"FT_Create",
         [&](uint32_t *w, Bytes *) {
             return FT_Create(reinterpret_cast<void *>(uintptr_t{0}), FT3_OPEN_BY_INDEX,
                              reinterpret_cast<FT_HANDLE *>(w));
         }},
        {"FT_GetDriverVersion",
         [&](uint32_t *w, Bytes *) { return FT_GetDriverVersion(handle, w); }},
        {"FT_Close", [&](uint32_t *, Bytes *) { return FT_Close(handle); }},
        {"FT_WritePipe",
         [&](uint32_t *w, Bytes *) {
             Bytes copy = frame;
             return FT_WritePipe(handle, kPipeOut, copy.data(), 8, w, kBlocking);
         }},
        {"FT_ReadPipe",
         [&](uint32_t *w, Bytes *b) {
             return FT_ReadPipe(handle, kPipeIn, b->data(), 8, w, kBlocking);
         }},
        {"FT_GetOverlappedResult",
         [&](uint32_t *w, Bytes *) { return FT_GetOverlappedResult(handle, &ov, w, 0); }},
        {"FT_InitializeOverlapped",
         [&](uint32_t *, Bytes *) { return FT_InitializeOverlapped(handle, nullptr); }},
        {"FT_ReleaseOverlapped",
         [&](uint32_t *, Bytes *) { return FT_ReleaseOverlapped(handle, &ov); }},
        {"FT_AbortPipe", [&](uint32_t *, Bytes *) { return FT_AbortPipe(handle, 0x77); }},
    };
#if !FT3_WINDOWS_FORM
    std::vector<Case> fifoCalls = {
        {"FT_WritePipeEx",
         [&](uint32_t *w, Bytes *) {
             Bytes copy = frame;
             return FT_WritePipeEx(handle, kFifoIndex, copy.data(), 8, w, kBlocking);
         }},
        {"FT_ReadPipeEx",
         [&](uint32_t *w, Bytes *b) {
             return FT_ReadPipeEx(handle, kFifoIndex, b->data(), 8, w, kBlocking);
         }},
        {"FT_WritePipeAsync",
         [&](uint32_t *w, Bytes *) {
             Bytes copy = frame;
             return FT_WritePipeAsync(handle, kFifoIndex, copy.data(), 8, w, &ov);
         }},
        {"FT_ReadPipeAsync",
         [&](uint32_t *w, Bytes *b) {
             return FT_ReadPipeAsync(handle, kFifoIndex, b->data(), 8, w, &ov);
         }},
    };
    cases.insert(cases.end(), fifoCalls.begin(), fifoCalls.end());
#endif
#define COUNT_CALL(name, args, results) +1
    ASSERT_EQ(cases.size(), 0u DRIVER_D3XX_CALLS(COUNT_CALL));  // every call the stand-in exports
#undef COUNT_CALL
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB3, 1, 0x123, 1), 0);
    ASSERT_EQ(Write(ReadFrame(5)), FT3_OK);  // an answer waits on the pipe
    simbench_clear_transcript();
    for (const Case &c : cases) {
        ASSERT_EQ(simbench_fault(SIMBENCH_USB3, c.fn, 1, 0, 0), 0);
        uint64_t wide[2] = {untouched, untouched};
        uint32_t *word = reinterpret_cast<uint32_t *>(wide);
        Bytes bytes(8, 0xEE);
        EXPECT_EQ(c.call(word, &bytes), FT3_OK) << c.fn;
        EXPECT_EQ(simbench_fired(SIMBENCH_USB3, c.fn), 1u) << c.fn;
        EXPECT_EQ(wide[0], untouched) << c.fn;
        EXPECT_EQ(bytes, Bytes(8, 0xEE)) << c.fn;
    }
    // The handle is still open, the record still initialised, the answer still waiting and the
    // register as it was: none of the calls acted.
    uint32_t version = 0;
    EXPECT_EQ(FT_GetDriverVersion(handle, &version), FT3_OK);
    EXPECT_TRUE(Wire().empty());
    uint16_t value = 0;
    ASSERT_EQ(simbench_register_get(SIMBENCH_USB3, 1, 0x123, &value), 0);
    EXPECT_EQ(value, 1);
    Bytes got;
    EXPECT_EQ(Read(8, &got), FT3_OK);
    EXPECT_EQ(FT_ReleaseOverlapped(handle, &ov), FT3_OK);
}

// ---- The transcript's bounds ----

TEST_F(Usb3Bench, TranscriptKeepsTheNewestRecordsAndBytesWithinItsBudget)
{
    ASSERT_EQ(simbench_set("transcript_records", 4), 0);
    ASSERT_EQ(simbench_set("transcript_bytes", 20), 0);
    for (uint16_t a = 0; a < 10; ++a)
        ASSERT_EQ(Write(ReadFrame(a)), FT3_OK);
    EXPECT_EQ(simbench_dropped(SIMBENCH_USB3), 6u);
    std::vector<simbench_call> calls = Transcript();
    ASSERT_EQ(calls.size(), 4u);
    // The byte ring holds the last two frames whole; the older records keep their lengths.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].out_length, 8u);
        EXPECT_EQ(calls[i].out_count, i < 2 ? 0u : 8u) << i;
    }
    EXPECT_EQ(Bytes(calls[3].out, calls[3].out + 8), ReadFrame(9));
    Bytes wire = ReadFrame(8), last = ReadFrame(9);
    wire.insert(wire.end(), last.begin(), last.end());
    EXPECT_EQ(Wire(), wire);
    // A payload beyond the budget keeps its first bytes.
    Arm(0x9, 8);
    ASSERT_EQ(Write(kFifoFrame), FT3_OK);
    Bytes got;
    ASSERT_EQ(Read(64, &got), FT3_OK);
    calls = Transcript();
    EXPECT_EQ(calls.back().in_length, 64u);
    ASSERT_EQ(calls.back().in_count, 20u);
    EXPECT_EQ(Bytes(calls.back().in, calls.back().in + 20), Bytes(got.begin(), got.begin() + 20));
    simbench_clear_transcript();
    EXPECT_EQ(simbench_dropped(SIMBENCH_USB3), 0u);
}

TEST_F(Usb3Bench, TranscriptRecordsTheTimeOfEachCall)
{
    simbench_clear_transcript();
    ASSERT_EQ(Write(ReadFrame(1)), FT3_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Write(ReadFrame(2)), FT3_OK);
    std::vector<simbench_call> calls = Transcript();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_GE(calls[0].time_us, 0);
    EXPECT_GE(calls[1].time_us - calls[0].time_us, 5000);
}

}  // namespace

// Several reads queued on the IN pipe are filled in the order they were queued, whichever record
// is asked first: while the device is still sending, a later one answers "not complete" until
// every read before it is complete, and together they carry the stream without a gap or a repeat.
TEST_F(Usb3Bench, QueuedReadsCompleteInTheOrderTheyWereQueued)
{
    const uint32_t entries = 1000;
    for (double rate : {double{INFINITY}, 2e5}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(simbench_set("fill_rate", rate), 0);
        ASSERT_EQ(simbench_set("pipe_timeout_ms", 500), 0);
        QueuedReads q;
        StreamIntoQueue(q, entries);
        // The last one asked first, asked again until it is complete, then the others.
        uint32_t status[QueuedReads::kReads];
        for (size_t i : {size_t{2}, size_t{1}, size_t{0}}) {
            auto started = std::chrono::steady_clock::now();
            while ((status[i] = FT_GetOverlappedResult(handle, &q.records[i], &q.counts[i], 0)) ==
                       FT3_IO_INCOMPLETE &&
                   std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
                // Read 2 gets its first byte only once read 1 has its last.
                if (i == 2 && q.buffers[2][0] != 0xEE) {
                    EXPECT_NE(q.buffers[1].back(), 0xEE) << "the last read took entries first";
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        for (size_t i = 0; i < QueuedReads::kReads; ++i) {
            EXPECT_EQ(status[i], FT3_OK) << "read " << i;
            EXPECT_EQ(q.counts[i], 8u * entries) << "read " << i;
            EXPECT_TRUE(q.buffers[i] == PatternBytes(0x42, i * entries, entries)) << "read " << i;
            EXPECT_EQ(FT_ReleaseOverlapped(handle, &q.records[i]), FT3_OK);
        }
    }
}

// Queued reads count as posted: the FIFO fills only beyond all of them, so a host that keeps
// reads queued never overflows it, while one that lets the last read complete and posts none for
// longer than 65,535 / fill_rate seconds does, and the next read then ends short. An abort ends
// the reads still queued with status 20, in order, each with what came before it.
TEST_F(Usb3Bench, QueuedReadsHoldOffTheOverflowUntilNoneIsPosted)
{
    const uint32_t entries = 40000;  // 40 ms each at 1e6 entries a second
    ASSERT_EQ(simbench_set("fill_rate", 1e6), 0);
    ASSERT_EQ(simbench_set("pipe_timeout_ms", 2000), 0);
    QueuedReads q;
    q.Prepare(handle, entries);
    // The read after the overflow asks more than the FIFO holds.
    q.buffers[2].assign(8 * 70000, 0xEE);
    Arm(0x42, 0);
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    ASSERT_EQ(q.Queue(handle, 0), FT3_IO_PENDING);
    ASSERT_EQ(q.Queue(handle, 1), FT3_IO_PENDING);
    // 120 ms unasked: 120,000 entries made, more than the FIFO holds but within the two reads
    // and the FIFO together.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(FT_GetOverlappedResult(handle, &q.records[0], &q.counts[0], 0), FT3_OK);
    EXPECT_EQ(FT_GetOverlappedResult(handle, &q.records[1], &q.counts[1], 0), FT3_OK);
    EXPECT_EQ(q.counts[0] + q.counts[1], 16u * entries);
    EXPECT_TRUE(q.buffers[1] == PatternBytes(0x42, entries, entries));
    // Nothing posted now for 150 ms: the FIFO overflows, and the next read ends short with what
    // it held.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(q.Queue(handle, 2), FT3_IO_PENDING);
    uint32_t status;
    while ((status = FT_GetOverlappedResult(handle, &q.records[2], &q.counts[2], 1)) ==
           FT3_IO_INCOMPLETE) {
    }
    EXPECT_EQ(status, FT3_OK);
    EXPECT_EQ(q.counts[2], 8u * simbench::kFifoCapacity);
    EXPECT_EQ(Transact(ReadFrame(0))[2] & simbench::kStatusOverflow, simbench::kStatusOverflow);

    // An abort: queued reads end in order, each with what came before it.
    Arm(0x42, 0);
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    for (size_t i = 0; i < 2; ++i) {
        q.buffers[i].assign(8 * entries, 0xEE);
        ASSERT_EQ(q.Queue(handle, i), FT3_IO_PENDING);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(FT_AbortPipe(handle, kPipeIn), FT3_OK);
    EXPECT_EQ(FT_GetOverlappedResult(handle, &q.records[1], &q.counts[1], 0),
              FT3_OPERATION_ABORTED);
    EXPECT_EQ(q.counts[1], 0u) << "the second read had not started";
    EXPECT_EQ(FT_GetOverlappedResult(handle, &q.records[0], &q.counts[0], 0),
              FT3_OPERATION_ABORTED);
    EXPECT_GT(q.counts[0], 0u);
    EXPECT_LT(q.counts[0], 8u * entries);
    for (size_t i = 0; i < QueuedReads::kReads; ++i)
        EXPECT_EQ(FT_ReleaseOverlapped(handle, &q.records[i]), FT3_OK);
}

// The bridge's full rate: at 5e7 entries a second (400 MB/s) reads kept queued get every entry
// once and in order, and if the host falls behind (a loaded machine), the stream ends short
// after an overflow the device reports, never with a gap or a repeat. Whether it keeps up is
// measured by bench_stream, not here.
TEST_F(Usb3Bench, QueuedReadsAtTheFullRateStayInOrder)
{
    const uint32_t entries = 524288;
    ASSERT_EQ(simbench_set("fill_rate", 5e7), 0);
    ASSERT_EQ(simbench_set("pipe_timeout_ms", 1000), 0);
    QueuedReads q;
    StreamIntoQueue(q, entries);
    // Kept and compared afterwards: the comparison is slower than the stream.
    const size_t rounds = 12;
    std::vector<Bytes> got;
    bool shortEnd = false;
    for (size_t round = 0; round < rounds && !shortEnd; ++round) {
        size_t i = round % QueuedReads::kReads;
        uint32_t status;
        while ((status = FT_GetOverlappedResult(handle, &q.records[i], &q.counts[i], 0)) ==
               FT3_IO_INCOMPLETE)
            std::this_thread::yield();
        ASSERT_EQ(status, FT3_OK) << "round " << round;
        ASSERT_EQ(q.counts[i] % 8, 0u) << "round " << round;
        got.emplace_back(q.buffers[i].begin(), q.buffers[i].begin() + q.counts[i]);
        shortEnd = q.counts[i] < 8u * entries;
        ASSERT_EQ(q.Queue(handle, i), FT3_IO_PENDING);
    }
    // A short end comes only after an overflow. The device goes on while the status is read, so
    // an overflow after the last read collected (a loaded machine, seen under wine on two busy
    // cores) may be reported with no short end.
    uint16_t status = Transact(ReadFrame(0))[2];
    if (shortEnd) {
        EXPECT_NE(status & simbench::kStatusOverflow, 0) << "a short end without an overflow";
    }
    uint32_t first = 0;
    for (size_t round = 0; round < got.size(); ++round) {
        uint32_t count = static_cast<uint32_t>(got[round].size() / 8);
        EXPECT_TRUE(got[round] == PatternBytes(0x42, first, count)) << round;
        first += count;
    }
}

// The fill rate changed by the control while a reader thread keeps blocking reads posted, and the
// position pattern (set-up bit 31) that shows what the reader got. The rates flip first between a
// pause and 1000 a second, then between a pause and Inf: none can overflow the FIFO however the
// threads are scheduled (a pause makes nothing, 1000 a second needs a minute to fill it, Inf makes
// only as fast as the reads take). A finite rate never follows Inf: Inf leaves the FIFO full, and
// any rate after it overflows the FIFO when the reader is away between two reads, as a device
// would. The reads' time-outs (the bench's pipe time-out, the call's own) are longer than any
// pause, so the outcome is the bench's, not the clock's: every entry arrives once and in order,
// and the bench counts as sent what the reader got.
TEST_F(Usb3Bench, FillRateChangesWhileAReaderStreamsLoseNothing)
{
    ASSERT_EQ(simbench_set("pipe_timeout_ms", 3600e3), 0);
    ASSERT_EQ(simbench_set("fill_rate", 0), 0);
    Arm(simbench::kPositionPatternBit, 0);
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    const uint32_t readEntries = 4096;
    const size_t reads = 256;
    Bytes got(size_t{8} * readEntries * reads, 0);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> failures{0};
    std::thread reader([&] {
        for (size_t r = 0; r < reads; ++r) {
            uint32_t count = 0;
            uint32_t status = FT_ReadPipe(handle, kPipeIn, got.data() + 8 * readEntries * r,
                                          8 * readEntries, &count, kBlocking);
            if (status != FT3_OK || count != 8 * readEntries)
                ++failures;
        }
        done = true;
    });
    const size_t finitePhase = 500;  // changes, 200 us apart
    for (size_t k = 0; !done; ++k) {
        double rate = k % 2 == 0 ? 0 : k < finitePhase ? 1000 : INFINITY;
        EXPECT_EQ(simbench_set("fill_rate", rate), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    reader.join();
    EXPECT_EQ(failures.load(), 0u);
    uint64_t wrong = 0, firstWrong = 0;
    for (uint64_t i = 0; i < uint64_t{readEntries} * reads; ++i) {
        FifoEntry expected = PatternEntry(simbench::kPositionPatternBit, i);
        if (std::memcmp(got.data() + 8 * i, expected.w, 8) != 0 && wrong++ == 0)
            firstWrong = i;
    }
    EXPECT_EQ(wrong, 0u) << "first wrong entry " << firstWrong;
    uint64_t sent = 0, made = 0;
    double seconds = -1;
    ASSERT_EQ(simbench_sent(1, &sent, &seconds, &made), 0);
    EXPECT_EQ(sent, uint64_t{readEntries} * reads);
    EXPECT_GE(seconds, 0.0);
}

// A pause holds the stream back: a read gets what was made before it, waits out the pipe
// time-out, and the next entries come once the rate is back.
TEST_F(Usb3Bench, APausedDeviceSendsNothingUntilItResumes)
{
    Arm(simbench::kPositionPatternBit, 0);
    ASSERT_EQ(Write(kStreamFrame), FT3_OK);
    ASSERT_EQ(simbench_set("fill_rate", 0), 0);
    Bytes got;
    uint32_t count = 0;
    // At Inf the FIFO filled at once when the acquisition began; nothing more came since.
    EXPECT_EQ(Read(8 * 70000, &got, &count), 19u);
    EXPECT_EQ(count, 8u * simbench::kFifoCapacity);
    ASSERT_EQ(simbench_set("fill_rate", INFINITY), 0);
    EXPECT_EQ(Read(8 * 4, &got, &count), FT3_OK);
    EXPECT_TRUE(got == PatternBytes(simbench::kPositionPatternBit, simbench::kFifoCapacity, 4));
    uint64_t sent = 0, made = 0;
    double seconds = 0;
    ASSERT_EQ(simbench_sent(1, &sent, &seconds, &made), 0);
    EXPECT_EQ(sent, simbench::kFifoCapacity + 4u);
    // At Inf with no read posted the device keeps its FIFO full behind what it sent.
    EXPECT_EQ(made, sent + simbench::kFifoCapacity);
}
