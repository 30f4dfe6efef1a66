// The USB 3 link against the scripted driver of fake_d3xx.h, with the fake host and waits: the frames it puts on the wire
// byte for byte, the words it hands back, and the exact console lines of every failure path.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d3xx_form.h"
#include "fake_d3xx.h"
#include "fake_host.h"
#include "fake_os.h"
#include "gtest_faults.h"
#include "host_interrupt.h"
#include "usb3_link.h"

namespace {

using scripted::Step;
using scripted::Words;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

FT_HANDLE const kHandle = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(0x7F3A00001000u));

// The link makes the pipe calls in this system's form (d3xx_form.h): reads queued with FT_ReadPipe
// on pipe 0x82 on Windows, with FT_ReadPipeAsync on FIFO 0 elsewhere; blocking calls with no
// record on Windows, with a time-out elsewhere.
const char *const kQueued = d3xx_form::kQueuedRead;

void ExpectBlocking(const scripted::Call &call, int64_t timeoutMs, const std::string &what = "")
{
    EXPECT_EQ(call.overlapped, nullptr) << what;
#if FT3_WINDOWS_FORM
    (void)timeoutMs;
    EXPECT_EQ(call.timeoutMs, -1) << what;
#else
    EXPECT_EQ(call.timeoutMs, timeoutMs) << what;
#endif
}

// The driver, host and waits back to their start: no script, calls, console, host blocks or
// pending interrupt; what the fakes see go wrong fails the running test.
void ResetFakes()
{
    support::ReportFaultsAsTestFailures();
    fake_d3xx::Reset();
    fakehost::Reset();
    fakeos::SetInterruptPending(false);
}

class Usb3Link : public ::testing::Test {
protected:
    void SetUp() override { ResetFakes(); }
    void TearDown() override { EXPECT_EQ(scripted::StepsLeft(), 0u) << "script steps never used"; }
};

// ---- check words and FIFO checksums ----------------------------------------------------------

// The worked frames and request frames, the empty run, and the one read address whose check word
// is 0.
struct CheckWordCase {
    const char *what;
    std::vector<uint16_t> words;
    uint16_t expected;
};

TEST(CheckWord, WorkedFramesAndEdges)
{
    const CheckWordCase cases[] = {
        {"empty run returns the seed", {}, 0xFFFF},
        {"read of register 0", {0x0052, 0x0000, 0x0000}, 0xFEB7},
        {"valid answer check for data 0x1234", {0x0052, 0x0000, 0x0000, 0x1234}, 0xEF5B},
        {"write of 0x997D to 616", {0x0057, 0x0268, 0x997D}, 0x630E},
        {"stream request", {0x0053, 0x0000, 0x0000}, 0xFEB3},
        {"FIFO read request", {0x0046, 0x0000, 0x0000}, 0xFEE7},
        {"read of register 0xFF5B", {0x0052, 0xFF5B, 0x0000}, 0x0000},
    };
    for (const CheckWordCase &c : cases) {
        EXPECT_EQ(
            ComputeCheckWord(kCheckSeed, c.words.data(), static_cast<uint32_t>(c.words.size())),
            c.expected)
            << c.what;
    }
    const uint16_t word = 0x0001;
    EXPECT_EQ(ComputeCheckWord(0x1234, &word, 0), 0x1234) << "a count of 0 returns any seed";
    EXPECT_EQ(ComputeCheckWord(0x8000, &word, 1), 0x0000) << "bit 15 rotates into bit 0";
}

struct FifoChecksumCase {
    const char *what;
    std::vector<uint16_t> entryWords;
    uint16_t expected;
};

TEST(FifoChecksum, ExamplesAndOrder)
{
    const FifoChecksumCase cases[] = {
        {"no entry", {}, 0xFFFF},
        {"one entry {1, 2, 3, 4}", {1, 2, 3, 4}, 0xFFFB},
        {"{1, 2, 3, 4} then {0, 0, 0, 0}", {1, 2, 3, 4, 0, 0, 0, 0}, 0xFFF7},
        {"words inside an entry reordered", {4, 3, 2, 1}, 0xFFFB},
        {"entries reordered", {0, 0, 0, 0, 1, 2, 3, 4}, 0xFFFB},
    };
    for (const FifoChecksumCase &c : cases) {
        EXPECT_EQ(ComputeFifoChecksum(kCheckSeed, c.entryWords.data(),
                                      static_cast<uint32_t>(c.entryWords.size() / 4)),
                  c.expected)
            << c.what;
    }
}

// ---- ReadUSB ---------------------------------------------------------------------------------

const Bytes kReadRegister0 = {0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB7, 0xFE};

TEST_F(Usb3Link, ReadUsbImmediateSendsTheFrameAndReturnsTheAnswerWords)
{
    scripted::Script(
        {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, Words({7, 0xEF5B, 0x1234, 0xABCD})}});
    uint32_t data = 99, level = 99;
    uint16_t checksum = 99;
    EXPECT_EQ(ReadUSB(kHandle, 0, &data, &level, &checksum, kReadImmediate), 0u);
    EXPECT_EQ(data, 0x1234u);
    EXPECT_EQ(level, 7u);
    EXPECT_EQ(checksum, 0xABCD);
    EXPECT_EQ(fakehost::Console(), "");
    ASSERT_EQ(scripted::CallNames(), (Names{"FT_WritePipe", "FT_ReadPipe"}));
    const scripted::Call &write = scripted::Calls()[0];
    const scripted::Call &read = scripted::Calls()[1];
    EXPECT_EQ(write.handle, kHandle);
    EXPECT_EQ(write.pipe, 0x02);
    EXPECT_EQ(write.out, kReadRegister0);
    ExpectBlocking(write, 1000);
    EXPECT_EQ(read.handle, kHandle);
    EXPECT_EQ(read.pipe, 0x82);
    EXPECT_EQ(read.length, 8u);
    ExpectBlocking(read, 1000);
}

TEST_F(Usb3Link, ReadUsbSettlingWaitsThreeMillisecondsBetweenRequestAndAnswer)
{
    scripted::Script({{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, Words({0, 0xEF5B, 0x1234, 0})}});
    uint32_t data = 0, level = 0;
    uint16_t checksum = 0;
    EXPECT_EQ(ReadUSB(kHandle, 0, &data, &level, &checksum, kReadSettling), 0u);
    ASSERT_EQ(scripted::CallNames(),
              (Names{"FT_WritePipe", "wait", "wait", "wait", "FT_ReadPipe"}));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(scripted::Calls()[i].microseconds, 1000u);
    }
}

// The transfer failures: both end with data and level at 0 and the checksum word as the caller
// gave it; a failed request is never followed by a read or a settling wait.
struct ReadTransferCase {
    const char *what;
    std::vector<Step> script;
    uint32_t status;
    Names calls;
    std::string console;
};

TEST_F(Usb3Link, ReadUsbTransferFailures)
{
    // clang-format off
    const ReadTransferCase cases[] = {
        {"request write fails",
         {{"FT_WritePipe", FT3_IO_ERROR}},
         FT3_IO_ERROR,
         {"FT_WritePipe"},
         "FT_WritePipe failed: \nftStatus = 4\n   ---- Transfer ERROR in supget during ReadUSB! ----\n"},
        {"request write times out: the pipe is aborted",
         {{"FT_WritePipe", FT3_TIMEOUT}, {"FT_AbortPipe"}},
         FT3_TIMEOUT,
         {"FT_WritePipe", "FT_AbortPipe"},
         "FT_WritePipe failed: \nftStatus = 19\n   ---- Transfer ERROR in supget during ReadUSB! ----\n"},
        {"answer read times out: the pipe is aborted",
         {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_TIMEOUT, Words({5, 0xEF5B, 0x1234, 0x4444})},
          {"FT_AbortPipe"}},
         FT3_TIMEOUT,
         {"FT_WritePipe", "wait", "wait", "wait", "FT_ReadPipe", "FT_AbortPipe"},
         "FT_ReadPipe failed: \nftStatus = 19\n   ---- Transfer ERROR in supget during ReadUSB! ----\n"},
        {"answer read fails otherwise: no abort",
         {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_IO_ERROR}},
         FT3_IO_ERROR,
         {"FT_WritePipe", "wait", "wait", "wait", "FT_ReadPipe"},
         "FT_ReadPipe failed: \nftStatus = 4\n   ---- Transfer ERROR in supget during ReadUSB! ----\n"},
    };
    // clang-format on
    for (const ReadTransferCase &c : cases) {
        ResetFakes();
        scripted::Script(c.script);
        uint32_t data = 11, level = 22;
        uint16_t checksum = 0x3333;
        EXPECT_EQ(ReadUSB(kHandle, 0, &data, &level, &checksum, kReadSettling), c.status) << c.what;
        EXPECT_EQ(data, 0u) << c.what;
        EXPECT_EQ(level, 0u) << c.what;
        EXPECT_EQ(checksum, 0x3333) << c.what;
        EXPECT_EQ(scripted::CallNames(), c.calls) << c.what;
        EXPECT_EQ(fakehost::Console(), c.console) << c.what;
    }
}

TEST_F(Usb3Link, ReadUsbRejectsABadCheckWordAndDumpsBothFramesUnsigned)
{
    // Register 0x1234: request check word rotl16(0x1234 ^ 0xFF5B) = 0xDADF.
    scripted::Script(
        {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, Words({0xFFFF, 0x0001, 0x8000, 0x5555})}});
    uint32_t data = 11, level = 22;
    uint16_t checksum = 0x3333;
    EXPECT_EQ(ReadUSB(kHandle, 0x1234, &data, &level, &checksum, kReadImmediate), 32u);
    EXPECT_EQ(data, 0u);
    EXPECT_EQ(level, 0u) << "the level word is cleared after the check fails";
    EXPECT_EQ(checksum, 0x3333);
    EXPECT_EQ(fakehost::Console(), "   ---- CRC ERROR in supget during ReadUSB! ----\n"
                                   "\t reqBuf16[0] = 82\n"
                                   "\t reqBuf16[1] = 4660\n"
                                   "\t reqBuf16[2] = 0\n"
                                   "\t reqBuf16[3] = 56031\n"
                                   "\t ansBuf16[0] = 65535\n"
                                   "\t ansBuf16[1] = 1\n"
                                   "\t ansBuf16[2] = 32768\n"
                                   "\t ansBuf16[3] = 21845\n");
}

// A read reported as successful that delivers nothing leaves the preset answer {0xFFFF, 0, 0, 0}:
// rejected everywhere except at 0xFF5B, whose request check word is 0.
struct EmptyAnswerCase {
    uint16_t address;
    uint32_t status;
    uint32_t level;
};

TEST_F(Usb3Link, ReadUsbWithAnAnswerThatNeverArrived)
{
    const EmptyAnswerCase cases[] = {
        {0x0000, 32, 0}, {0xFF5A, 32, 0}, {0xFF5B, 0, 0xFFFF}, {0xFF5C, 32, 0}};
    for (const EmptyAnswerCase &c : cases) {
        ResetFakes();
        scripted::Script({{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, {}}});
        uint32_t data = 11, level = 22;
        uint16_t checksum = 0x3333;
        EXPECT_EQ(ReadUSB(kHandle, c.address, &data, &level, &checksum, kReadImmediate), c.status)
            << c.address;
        EXPECT_EQ(data, 0u) << c.address;
        EXPECT_EQ(level, c.level) << c.address;
        EXPECT_EQ(checksum, c.status == 0 ? 0 : 0x3333) << c.address;
        if (c.status != 0) {
            EXPECT_NE(fakehost::Console().find("\t ansBuf16[0] = 65535\n\t ansBuf16[1] = 0\n"),
                      std::string::npos)
                << c.address;
        }
    }
}

// ---- WriteUSB --------------------------------------------------------------------------------

const Bytes kWriteStartCode = {0x57, 0x00, 0x68, 0x02, 0x7D, 0x99, 0x0E, 0x63};

TEST_F(Usb3Link, WriteUsbSendsTheFrameAndAcceptsTheAcknowledge)
{
    scripted::Script(
        {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, Words({0xCCCC, 0x0057, 0x0268, 0x997D})}});
    EXPECT_EQ(WriteUSB(kHandle, 0x0268, 0x997D), 0u);
    EXPECT_EQ(fakehost::Console(), "");
    ASSERT_EQ(scripted::CallNames(), (Names{"FT_WritePipe", "FT_ReadPipe"}));
    EXPECT_EQ(scripted::Calls()[0].pipe, 0x02);
    EXPECT_EQ(scripted::Calls()[0].out, kWriteStartCode);
    ExpectBlocking(scripted::Calls()[0], 1000);
    EXPECT_EQ(scripted::Calls()[1].pipe, 0x82);
    EXPECT_EQ(scripted::Calls()[1].length, 8u);
    ExpectBlocking(scripted::Calls()[1], 1000);
}

// Only answer word 0 is tested. The dump shows the buffer the answer was read into, so words the
// device did not deliver still show the request's own words (address 616, data 39293, check 25358).
struct WriteCase {
    const char *what;
    std::vector<Step> script;
    uint32_t status;
    Names calls;
    std::string console;
};

TEST_F(Usb3Link, WriteUsbFailures)
{
    const std::string transmission = "   ---- Transmission ERROR in supget during WriteUSB! ----\n";
    const WriteCase cases[] = {
        {"request write fails",
         {{"FT_WritePipe", FT3_IO_ERROR}},
         FT3_IO_ERROR,
         {"FT_WritePipe"},
         transmission + "   ftStatus: 4\n"},
        {"answer read times out: the pipe is aborted",
         {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_TIMEOUT}, {"FT_AbortPipe"}},
         FT3_TIMEOUT,
         {"FT_WritePipe", "FT_ReadPipe", "FT_AbortPipe"},
         transmission + "   ftStatus: 19\n"},
        {"acknowledge missing, other words ignored",
         {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, Words({0xCCCD, 0xFFFF, 1, 2})}},
         32,
         {"FT_WritePipe", "FT_ReadPipe"},
         "   ---- CRC ERROR in supget during WriteUSB! ----\n"
         "   ---- Received CRC CODE: 52429 ----\n"
         "   ---- Received CMD     : 65535 ----\n"
         "   ---- Received ADDR    : 1 ----\n"
         "   ---- Received DATA    : 2 ----\n"},
        {"answer of 2 bytes only",
         {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, Words({0x1111})}},
         32,
         {"FT_WritePipe", "FT_ReadPipe"},
         "   ---- CRC ERROR in supget during WriteUSB! ----\n"
         "   ---- Received CRC CODE: 4369 ----\n"
         "   ---- Received CMD     : 616 ----\n"
         "   ---- Received ADDR    : 39293 ----\n"
         "   ---- Received DATA    : 25358 ----\n"},
        {"no answer bytes at all",
         {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, {}}},
         32,
         {"FT_WritePipe", "FT_ReadPipe"},
         "   ---- CRC ERROR in supget during WriteUSB! ----\n"
         "   ---- Received CRC CODE: 87 ----\n"
         "   ---- Received CMD     : 616 ----\n"
         "   ---- Received ADDR    : 39293 ----\n"
         "   ---- Received DATA    : 25358 ----\n"},
    };
    for (const WriteCase &c : cases) {
        ResetFakes();
        scripted::Script(c.script);
        EXPECT_EQ(WriteUSB(kHandle, 0x0268, 0x997D), c.status) << c.what;
        EXPECT_EQ(scripted::CallNames(), c.calls) << c.what;
        EXPECT_EQ(fakehost::Console(), c.console) << c.what;
    }
}

// ---- SetStream and ReadFifo ------------------------------------------------------------------

const Bytes kStreamFrame = {0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB3, 0xFE};
const Bytes kFifoFrame = {0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE7, 0xFE};

TEST_F(Usb3Link, SetStreamSendsTheStreamFrameAndReturnsTheWriteStatus)
{
    for (uint32_t status : {FT3_OK, FT3_IO_ERROR}) {
        ResetFakes();
        scripted::Script({{"FT_WritePipe", status}});
        EXPECT_EQ(SetStream(kHandle), status);
        ASSERT_EQ(scripted::CallNames(), (Names{"FT_WritePipe"}));
        EXPECT_EQ(scripted::Calls()[0].pipe, 0x02);
        EXPECT_EQ(scripted::Calls()[0].out, kStreamFrame);
        EXPECT_EQ(fakehost::Console(), "");
    }
}

// ReadFifo prints nothing on any path; its checksum covers the whole entries that arrived, its
// byte count is what the driver reported (never more than asked), and the caller's entries beyond
// them stay as they were.
struct ReadFifoCase {
    const char *what;
    uint32_t entryCount;
    std::vector<Step> script;
    uint32_t status;
    uint32_t length;
    uint16_t checksum;
    uint32_t bytesRead;
    std::vector<uint16_t> bufferAfter;  // the caller's 3-entry buffer, preset to 0x7777
};

TEST_F(Usb3Link, ReadFifo)
{
    const uint16_t u = 0x7777;  // untouched
    // clang-format off
    const ReadFifoCase cases[] = {
        {"two entries",
         2,
         {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, Words({1, 2, 3, 4, 0, 0, 0, 0})}},
         0, 16, 0xFFF7, 16, {1, 2, 3, 4, 0, 0, 0, 0, u, u, u, u}},
        {"no entries: still a request and a zero-length read",
         0,
         {{"FT_WritePipe"}, {"FT_ReadPipe"}},
         0, 0, 0xFFFF, 0, {u, u, u, u, u, u, u, u, u, u, u, u}},
        {"failed request is not reported when the read succeeds",
         1,
         {{"FT_WritePipe", FT3_IO_ERROR}, {"FT_ReadPipe", FT3_OK, Words({1, 2, 3, 4})}},
         0, 8, 0xFFFB, 8, {1, 2, 3, 4, u, u, u, u, u, u, u, u}},
        {"short read: one of three entries and half of the next",
         3,
         {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, Words({1, 2, 3, 4, 9, 9})}},
         0, 24, 0xFFFB, 12, {1, 2, 3, 4, 9, 9, u, u, u, u, u, u}},
        {"a read that times out keeps what arrived, and the pipe is aborted",
         3,
         {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_TIMEOUT, Words({1, 2, 3, 4})}, {"FT_AbortPipe"}},
         FT3_TIMEOUT, 24, 0xFFFB, 8, {1, 2, 3, 4, u, u, u, u, u, u, u, u}},
        {"failed read with nothing",
         3,
         {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_IO_ERROR}},
         FT3_IO_ERROR, 24, 0xFFFF, 0, {u, u, u, u, u, u, u, u, u, u, u, u}},
        {"a driver reporting more than asked is not summed beyond the buffer",
         1,
         {{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, Words({1, 2, 3, 4}), 24}},
         0, 8, 0xFFFB, 8, {1, 2, 3, 4, u, u, u, u, u, u, u, u}},
    };
    // clang-format on
    for (const ReadFifoCase &c : cases) {
        ResetFakes();
        scripted::Script(c.script);
        std::vector<uint16_t> buffer(12, u);
        uint16_t checksum = 0x1234;
        uint32_t bytesRead = 0x5555;
        EXPECT_EQ(ReadFifo(kHandle, c.entryCount, buffer.data(), &checksum, &bytesRead), c.status)
            << c.what;
        EXPECT_EQ(checksum, c.checksum) << c.what;
        EXPECT_EQ(bytesRead, c.bytesRead) << c.what;
        EXPECT_EQ(buffer, c.bufferAfter) << c.what;
        EXPECT_EQ(fakehost::Console(), "") << c.what;
        Names calls = {"FT_WritePipe", "FT_ReadPipe"};
        if (c.status == FT3_TIMEOUT)
            calls.push_back("FT_AbortPipe");
        ASSERT_EQ(scripted::CallNames(), calls) << c.what;
        EXPECT_EQ(scripted::Calls()[0].pipe, 0x02) << c.what;
        EXPECT_EQ(scripted::Calls()[0].out, kFifoFrame) << c.what;
        ExpectBlocking(scripted::Calls()[0], 1000, c.what);
        EXPECT_EQ(scripted::Calls()[1].pipe, 0x82) << c.what;
        EXPECT_EQ(scripted::Calls()[1].length, c.length) << c.what;
        ExpectBlocking(scripted::Calls()[1], 1000, c.what);
        if (c.status == FT3_TIMEOUT) {
            EXPECT_EQ(scripted::Calls()[2].pipe, 0x82) << c.what;
        }
    }
}

#if !FT3_WINDOWS_FORM
// The block read's time-out grows with the block by 1 ms per KiB from 1 s: 1.5 s for supfifo's
// largest block, 65,535 entries.
TEST_F(Usb3Link, ReadFifoTimeOutGrowsWithTheBlock)
{
    const std::pair<uint32_t, int64_t> cases[] = {{127, 1000}, {128, 1001}, {65535, 1511}};
    for (const auto &c : cases) {
        ResetFakes();
        scripted::Script({{"FT_WritePipe"}, {"FT_ReadPipe", FT3_OK, {}, 8 * c.first}});
        std::vector<uint16_t> buffer(4 * static_cast<size_t>(c.first));
        uint16_t checksum = 0;
        uint32_t bytesRead = 0;
        EXPECT_EQ(ReadFifo(kHandle, c.first, buffer.data(), &checksum, &bytesRead), 0u);
        ASSERT_EQ(scripted::Calls().size(), 2u);
        EXPECT_EQ(scripted::Calls()[1].timeoutMs, c.second) << c.first;
    }
}
#endif

// ---- ReadStream ------------------------------------------------------------------------------

struct ReadStreamCase {
    const char *what;
    std::vector<Step> script;
    uint32_t status;
    Names calls;
    std::string console;
    uint32_t bytesRead;
    uint64_t waitLimitMilliseconds;
    bool interruptPending;
};

// Every path of the stream read, a wait that expires and one ended by an interrupt included: the
// read pipe is aborted and the transfer awaited before the record is released and the count
// handed back. The record is host memory, given back on every path that releases it.
TEST_F(Usb3Link, ReadStreamPaths)
{
    const Names pending = {"FT_WritePipe", "FT_InitializeOverlapped", kQueued,
                           "FT_GetOverlappedResult"};
    const Names aborted = {"FT_WritePipe",
                           "FT_InitializeOverlapped",
                           kQueued,
                           "FT_GetOverlappedResult",
                           "FT_AbortPipe",
                           "FT_GetOverlappedResult",
                           "FT_ReleaseOverlapped"};
    // clang-format off
    const ReadStreamCase cases[] = {
        {"stream request fails: nothing else happens",
         {{"FT_WritePipe", FT3_IO_ERROR}},
         FT3_IO_ERROR,
         {"FT_WritePipe"},
         "SetStream failed! \n\t ftStatus : 4 \n", 0, 1000, false},
        {"record cannot be initialised: not released",
         {{"FT_WritePipe"}, {"FT_InitializeOverlapped", FT3_INVALID_PARAMETER}},
         FT3_INVALID_PARAMETER,
         {"FT_WritePipe", "FT_InitializeOverlapped"},
         "\tFT_InitializeOverlapped Failed!\n", 0, 1000, false},
        {"read completes at once: no poll",
         {{"FT_WritePipe"}, {"FT_InitializeOverlapped"},
          {kQueued, FT3_OK, Words({1, 2, 3, 4, 5, 6, 7, 8})}, {"FT_ReleaseOverlapped"}},
         0,
         {"FT_WritePipe", "FT_InitializeOverlapped", kQueued, "FT_ReleaseOverlapped"},
         "", 16, 1000, false},
        {"read completes at once but short",
         {{"FT_WritePipe"}, {"FT_InitializeOverlapped"}, {kQueued, FT3_OK, Words({1, 2, 3})},
          {"FT_ReleaseOverlapped"}},
         0,
         {"FT_WritePipe", "FT_InitializeOverlapped", kQueued, "FT_ReleaseOverlapped"},
         "", 6, 1000, false},
        {"read fails at once: no poll, released, silent",
         {{"FT_WritePipe"}, {"FT_InitializeOverlapped"}, {kQueued, FT3_IO_ERROR},
          {"FT_ReleaseOverlapped", FT3_IO_ERROR}},
         FT3_IO_ERROR,
         {"FT_WritePipe", "FT_InitializeOverlapped", kQueued, "FT_ReleaseOverlapped"},
         "", 0, 1000, false},
        {"pending read completes on the first poll",
         {{"FT_WritePipe"}, {"FT_InitializeOverlapped"}, {kQueued, FT3_IO_PENDING},
          {"FT_GetOverlappedResult", FT3_OK, {}, 16}, {"FT_ReleaseOverlapped"}},
         0,
         {"FT_WritePipe", "FT_InitializeOverlapped", kQueued, "FT_GetOverlappedResult",
          "FT_ReleaseOverlapped"},
         "", 16, 1000, false},
        {"pending read times out in the driver: the pipe is aborted before the release",
         {{"FT_WritePipe"}, {"FT_InitializeOverlapped"}, {kQueued, FT3_IO_PENDING},
          {"FT_GetOverlappedResult", FT3_IO_INCOMPLETE}, {"FT_GetOverlappedResult", FT3_TIMEOUT},
          {"FT_AbortPipe"}, {"FT_ReleaseOverlapped"}},
         FT3_TIMEOUT,
         {"FT_WritePipe", "FT_InitializeOverlapped", kQueued, "FT_GetOverlappedResult",
          "FT_GetOverlappedResult", "FT_AbortPipe", "FT_ReleaseOverlapped"},
         "", 0, 1000, false},
        {"pending read fails otherwise while polled: no abort",
         {{"FT_WritePipe"}, {"FT_InitializeOverlapped"}, {kQueued, FT3_IO_PENDING},
          {"FT_GetOverlappedResult", FT3_IO_ERROR}, {"FT_ReleaseOverlapped"}},
         FT3_IO_ERROR,
         {"FT_WritePipe", "FT_InitializeOverlapped", kQueued, "FT_GetOverlappedResult",
          "FT_ReleaseOverlapped"},
         "", 0, 1000, false},
        {"wait expires: aborted, and the abort ends the read with what had come",
         {{"FT_WritePipe"}, {"FT_InitializeOverlapped"}, {kQueued, FT3_IO_PENDING},
          {"FT_GetOverlappedResult", FT3_IO_INCOMPLETE}, {"FT_AbortPipe"},
          {"FT_GetOverlappedResult", FT3_OPERATION_ABORTED, {}, 8}, {"FT_ReleaseOverlapped"}},
         kStatusStreamTimeout, aborted, "", 8, 0, false},
        {"a driver reporting more than asked is not believed",
         {{"FT_WritePipe"}, {"FT_InitializeOverlapped"}, {kQueued, FT3_IO_PENDING},
          {"FT_GetOverlappedResult", FT3_IO_INCOMPLETE}, {"FT_AbortPipe", FT3_IO_ERROR},
          {"FT_GetOverlappedResult", FT3_OPERATION_ABORTED, {}, 99}, {"FT_ReleaseOverlapped"}},
         kStatusStreamTimeout, aborted, "", 16, 0, false},
        {"an interrupt ends the wait the same way",
         {{"FT_WritePipe"}, {"FT_InitializeOverlapped"}, {kQueued, FT3_IO_PENDING},
          {"FT_GetOverlappedResult", FT3_IO_INCOMPLETE}, {"FT_AbortPipe"},
          {"FT_GetOverlappedResult", FT3_OPERATION_ABORTED}, {"FT_ReleaseOverlapped"}},
         kStatusInterrupted, aborted, "", 0, 1000, true},
        {"a pending interrupt does not hold back a read that is complete",
         {{"FT_WritePipe"}, {"FT_InitializeOverlapped"}, {kQueued, FT3_IO_PENDING},
          {"FT_GetOverlappedResult", FT3_OK, {}, 16}, {"FT_ReleaseOverlapped"}},
         0, {"FT_WritePipe", "FT_InitializeOverlapped", kQueued, "FT_GetOverlappedResult",
             "FT_ReleaseOverlapped"},
         "", 16, 1000, true},
    };
    // clang-format on
    for (const ReadStreamCase &c : cases) {
        ResetFakes();
        scripted::Script(c.script);
        fakeos::SetInterruptPending(c.interruptPending);
        std::vector<uint16_t> buffer(8, 0x7777);
        StreamOutcome outcome{0x5555, true};
        EXPECT_EQ(ReadStream(kHandle, 2, buffer.data(), c.waitLimitMilliseconds, &outcome),
                  c.status)
            << c.what;
        EXPECT_EQ(outcome.bytesRead, c.bytesRead) << c.what;
        EXPECT_FALSE(outcome.bufferKept) << c.what;
        EXPECT_EQ(scripted::CallNames(), c.calls) << c.what;
        EXPECT_EQ(fakehost::Console(), c.console) << c.what;
        EXPECT_EQ(scripted::StepsLeft(), 0u) << c.what;
        EXPECT_EQ(fakehost::PersistentBlocks(), 0u) << c.what;
        if (c.calls.back() == "FT_ReleaseOverlapped") {
            EXPECT_EQ(fakehost::HostBlocksHeld(), 0u) << "record not given back: " << c.what;
        }
        if (c.calls.size() == 1) {
            EXPECT_EQ(buffer, std::vector<uint16_t>(8, 0x7777)) << "buffer touched: " << c.what;
        }
        for (const scripted::Call &call : scripted::Calls()) {
            if (call.fn == "FT_AbortPipe") {
                EXPECT_EQ(call.pipe, 0x82) << c.what;
            }
        }
    }
}

// An aborted read that the driver never ends: the driver may still write into the record and the
// buffer, so the record is neither released nor freed but kept for good, and the caller is told
// to keep its buffer. The post-abort wait is bounded too (about 1 s).
TEST_F(Usb3Link, ReadStreamKeepsTheRecordOfAReadThatNeverEnds)
{
    fake_d3xx::SetIncompletePauseMicroseconds(1000);
    scripted::Script({{"FT_WritePipe"},
                      {"FT_InitializeOverlapped"},
                      {kQueued, FT3_IO_PENDING},
                      {"FT_GetOverlappedResult", FT3_IO_INCOMPLETE},
                      {"FT_AbortPipe"},
                      {"FT_GetOverlappedResult", FT3_IO_INCOMPLETE, {}, 0, 1000000}});
    std::vector<uint16_t> buffer(8, 0);
    StreamOutcome outcome{0x5555, false};
    EXPECT_EQ(ReadStream(kHandle, 2, buffer.data(), 0, &outcome), kStatusStreamTimeout);
    EXPECT_TRUE(outcome.bufferKept);
    EXPECT_EQ(outcome.bytesRead, 0u);
    Names names = scripted::CallNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "FT_ReleaseOverlapped"), 0);
    EXPECT_EQ(names.back(), "FT_GetOverlappedResult");
    // With a 1 ms pause a call, at most about a second of polls after the abort. How many fit in
    // that second depends on the machine's load (a loaded host under wine managed a third of
    // them), so below only that the wait polled again and again, not once.
    EXPECT_GT(names.size(), 20u);
    EXPECT_LT(names.size(), 3000u);
    EXPECT_EQ(fakehost::HostBlocksHeld(), 1u);
    EXPECT_EQ(fakehost::PersistentBlocks(), 1u);
    scripted::Script({});
}

TEST_F(Usb3Link, ReadStreamPollsOneRecordUntilTheTransferIsComplete)
{
    const uint32_t incompletePolls = 1000;
    scripted::Script({{"FT_WritePipe"},
                      {"FT_InitializeOverlapped"},
                      {kQueued, FT3_IO_PENDING},
                      {"FT_GetOverlappedResult", FT3_IO_INCOMPLETE, {}, 0, incompletePolls},
                      {"FT_GetOverlappedResult", FT3_OK, {}, 16},
                      {"FT_ReleaseOverlapped"}});
    std::vector<uint16_t> buffer(8, 0);
    StreamOutcome outcome{0, false};
    EXPECT_EQ(ReadStream(kHandle, 2, buffer.data(), 60000, &outcome), 0u);
    EXPECT_EQ(outcome.bytesRead, 16u);
    const std::vector<scripted::Call> &calls = scripted::Calls();
    ASSERT_EQ(calls.size(), 3 + incompletePolls + 1 + 1);
    EXPECT_EQ(calls[0].out, kStreamFrame);
    EXPECT_TRUE(calls[1].overlappedWasZero) << "the record is cleared before it is initialised";
    const void *record = calls[1].overlapped;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(calls[2].pipe, d3xx_form::kQueuedReadPipe)
        << "queued on pipe 0x82 (Windows) or FIFO 0, never by the pipe's number";
    EXPECT_EQ(calls[2].length, 16u);
    EXPECT_EQ(calls[2].overlapped, record);
    for (size_t i = 3; i < calls.size() - 1; ++i) {
        EXPECT_EQ(calls[i].fn, "FT_GetOverlappedResult");
        EXPECT_EQ(calls[i].overlapped, record);
        EXPECT_EQ(calls[i].wait, 0) << "polls must not block";
    }
    EXPECT_EQ(calls.back().fn, "FT_ReleaseOverlapped");
    EXPECT_EQ(calls.back().overlapped, record);
    EXPECT_EQ(fakehost::Console(), "");
}

TEST_F(Usb3Link, ReadStreamWithNoEntriesStillSendsTheStreamFrame)
{
    scripted::Script(
        {{"FT_WritePipe"}, {"FT_InitializeOverlapped"}, {kQueued}, {"FT_ReleaseOverlapped"}});
    uint16_t unused = 0;
    StreamOutcome outcome{0, false};
    EXPECT_EQ(ReadStream(kHandle, 0, &unused, 1000, &outcome), 0u);
    ASSERT_EQ(scripted::Calls().size(), 4u);
    EXPECT_EQ(scripted::Calls()[0].out, kStreamFrame);
    EXPECT_EQ(scripted::Calls()[2].length, 0u);
}

// The stream's wait limit: 10 s to start, then 1 ms an entry, so no count can wrap it.
TEST(StreamWaitLimit, GrowsWithTheCount)
{
    EXPECT_EQ(StreamWaitLimitMilliseconds(0), 10000u);
    EXPECT_EQ(StreamWaitLimitMilliseconds(1000), 11000u);
    EXPECT_EQ(StreamWaitLimitMilliseconds(UINT32_MAX), uint64_t{10000} + UINT32_MAX);
}

}  // namespace

// ---- the stream queue: several overlapped reads kept queued on pipe 0x82 ---------------------

namespace {

constexpr uint32_t kReadBytes = 16;

struct QueueFixture {
    uint8_t storage[kMaxStreamReads][kReadBytes] = {};
    uint8_t *buffers[kMaxStreamReads];
    StreamQueue queue;
    QueueFixture()
    {
        for (uint32_t i = 0; i < kMaxStreamReads; ++i) {
            buffers[i] = storage[i];
        }
    }
};

// Which record each call named, as its index in the queue (-1: none of them).
std::vector<int> RecordsNamed(const StreamQueue &queue)
{
    std::vector<int> named;
    for (const scripted::Call &call : scripted::Calls()) {
        int index = -1;
        for (uint32_t i = 0; i < kMaxStreamReads; ++i) {
            if (call.overlapped == &queue.reads[i].overlapped) {
                index = static_cast<int>(i);
            }
        }
        named.push_back(index);
    }
    return named;
}

}  // namespace

// How many records a stream takes: no more than it has reads, no more than the queue holds; a
// record the driver refuses gives back the ones made before it.
TEST_F(Usb3Link, OpenStreamQueueRecords)
{
    struct Case {
        const char *what;
        uint32_t records;
        uint64_t streamBytes;
        std::vector<Step> script;
        uint32_t status;
        uint32_t recordsKept;
        Names calls;
    };
    const Names init3 = {"FT_InitializeOverlapped", "FT_InitializeOverlapped",
                         "FT_InitializeOverlapped"};
    // clang-format off
    const Case cases[] = {
        {"endless: as many as asked", 3, UINT64_MAX,
         {{"FT_InitializeOverlapped", FT3_OK, {}, -1, 3}}, 0, 3, init3},
        {"two and a half reads: three records", 8, 2 * kReadBytes + 8,
         {{"FT_InitializeOverlapped", FT3_OK, {}, -1, 3}}, 0, 3, init3},
        {"one byte: one record", 8, 1, {{"FT_InitializeOverlapped"}}, 0, 1,
         {"FT_InitializeOverlapped"}},
        {"more than the queue holds: capped", kMaxStreamReads + 5, UINT64_MAX,
         {{"FT_InitializeOverlapped", FT3_OK, {}, -1, kMaxStreamReads}}, 0, kMaxStreamReads,
         Names(kMaxStreamReads, "FT_InitializeOverlapped")},
        {"third record refused: the first two released", 4, UINT64_MAX,
         {{"FT_InitializeOverlapped", FT3_OK, {}, -1, 2},
          {"FT_InitializeOverlapped", FT3_INSUFFICIENT_RESOURCES},
          {"FT_ReleaseOverlapped", FT3_OK, {}, -1, 2}},
         FT3_INSUFFICIENT_RESOURCES, 2,
         {"FT_InitializeOverlapped", "FT_InitializeOverlapped", "FT_InitializeOverlapped",
          "FT_ReleaseOverlapped", "FT_ReleaseOverlapped"}},
    };
    // clang-format on
    for (const Case &c : cases) {
        ResetFakes();
        scripted::Script(c.script);
        QueueFixture f;
        std::memset(&f.queue, 0x5A, sizeof f.queue);
        EXPECT_EQ(
            OpenStreamQueue(&f.queue, kHandle, f.buffers, c.records, kReadBytes, c.streamBytes),
            c.status)
            << c.what;
        EXPECT_EQ(f.queue.records, c.recordsKept) << c.what;
        EXPECT_EQ(f.queue.queued, 0u) << c.what;
        EXPECT_EQ(scripted::CallNames(), c.calls) << c.what;
        for (const scripted::Call &call : scripted::Calls()) {
            if (call.fn == "FT_InitializeOverlapped") {
                EXPECT_TRUE(call.overlappedWasZero) << c.what;
            }
        }
        EXPECT_EQ(fakehost::Console(), "") << "the queue never prints: " << c.what;
    }
}

// Reads go out on pipe 0x82 into their own buffers, are collected oldest first whatever the
// driver answers, and each collected record takes the next read; the last read of a bounded
// stream asks only the bytes left, and nothing is asked beyond them.
TEST_F(Usb3Link, StreamReadsAreCollectedInTheOrderTheyWereQueued)
{
    QueueFixture f;
    scripted::Script({{"FT_InitializeOverlapped", FT3_OK, {}, -1, 2}});
    ASSERT_EQ(OpenStreamQueue(&f.queue, kHandle, f.buffers, 2, kReadBytes, 3 * kReadBytes - 8), 0u);
    ResetFakes();
    scripted::Script({{kQueued, FT3_IO_PENDING},
                      {kQueued, FT3_IO_PENDING},
                      {"FT_GetOverlappedResult", FT3_IO_INCOMPLETE},
                      {"FT_GetOverlappedResult", FT3_OK, {}, kReadBytes},
                      {kQueued, FT3_IO_PENDING},
                      {"FT_GetOverlappedResult", FT3_OK, {}, kReadBytes + 4},
                      {"FT_GetOverlappedResult", FT3_OK, {}, 8}});
    ASSERT_EQ(QueueStreamReads(&f.queue), 0u);
    EXPECT_EQ(f.queue.queued, 2u);
    const uint8_t *bytes = nullptr;
    uint32_t count = 99;
    EXPECT_EQ(CollectStreamRead(&f.queue, &bytes, &count), FT3_IO_INCOMPLETE);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(CollectStreamRead(&f.queue, &bytes, &count), 0u);
    EXPECT_EQ(bytes, f.buffers[0]);
    EXPECT_EQ(count, kReadBytes);
    ASSERT_EQ(QueueStreamReads(&f.queue), 0u);
    EXPECT_EQ(QueueStreamReads(&f.queue), 0u) << "nothing is asked beyond the stream's bytes";
    EXPECT_EQ(CollectStreamRead(&f.queue, &bytes, &count), 0u);
    EXPECT_EQ(bytes, f.buffers[1]);
    EXPECT_EQ(count, kReadBytes) << "a count beyond what was asked is not believed";
    EXPECT_EQ(CollectStreamRead(&f.queue, &bytes, &count), 0u);
    EXPECT_EQ(bytes, f.buffers[0]);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(f.queue.queued, 0u);
    EXPECT_EQ(CollectStreamRead(&f.queue, &bytes, &count), 0u) << "an empty queue asks nothing";

    const std::vector<scripted::Call> &calls = scripted::Calls();
    EXPECT_EQ(RecordsNamed(f.queue), (std::vector<int>{0, 1, 0, 0, 0, 1, 0}));
    const uint32_t lengths[] = {kReadBytes, kReadBytes, 0, 0, 8, 0, 0};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].length, lengths[i]) << "call " << i;
        if (calls[i].fn == kQueued) {
            EXPECT_EQ(calls[i].pipe, d3xx_form::kQueuedReadPipe);
        } else {
            EXPECT_EQ(calls[i].wait, 0) << "a collect never blocks";
        }
    }
}

// A read the driver completes at once waits its turn; one it refuses is not queued and its
// status comes back; a failed read leaves the queue like a good one, with its status, and one
// that timed out leaves the pipe aborted too.
TEST_F(Usb3Link, StreamReadsCompletedAtOnceRefusedOrFailed)
{
    QueueFixture f;
    scripted::Script({{"FT_InitializeOverlapped", FT3_OK, {}, -1, 3}});
    ASSERT_EQ(OpenStreamQueue(&f.queue, kHandle, f.buffers, 3, kReadBytes, UINT64_MAX), 0u);
    ResetFakes();
    scripted::Script({{kQueued, FT3_IO_PENDING},
                      {kQueued, FT3_OK, Words({1, 2, 3, 4, 5, 6, 7, 8})},
                      {kQueued, FT3_IO_ERROR},
                      {"FT_GetOverlappedResult", FT3_TIMEOUT, {}, 8},
                      {"FT_AbortPipe"},
                      {"FT_GetOverlappedResult", FT3_OK, {}, kReadBytes}});
    EXPECT_EQ(QueueStreamReads(&f.queue), FT3_IO_ERROR);
    EXPECT_EQ(f.queue.queued, 2u);
    const uint8_t *bytes = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(CollectStreamRead(&f.queue, &bytes, &count), FT3_TIMEOUT);
    EXPECT_EQ(bytes, f.buffers[0]);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(CollectStreamRead(&f.queue, &bytes, &count), 0u);
    EXPECT_EQ(bytes, f.buffers[1]);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + count), Words({1, 2, 3, 4, 5, 6, 7, 8}));
    // The read that timed out left the pipe aborted (on pipe 0x82) before the next collect.
    EXPECT_EQ(RecordsNamed(f.queue), (std::vector<int>{0, 1, 2, 0, -1, 1}));
    EXPECT_EQ(scripted::Calls()[4].pipe, kPipeIn);
}

// Closing: the pipe is aborted only while reads are queued, every queued read is awaited before
// any record is released; a read the driver never ends keeps every record (and the buffers).
TEST_F(Usb3Link, CloseStreamQueue)
{
    struct Case {
        const char *what;
        uint32_t queuedReads;
        std::vector<Step> script;
        uint64_t waitMilliseconds;
        bool ended;
        Names calls;
    };
    const Names release2 = {"FT_ReleaseOverlapped", "FT_ReleaseOverlapped"};
    // clang-format off
    const Case cases[] = {
        {"nothing queued: no abort", 0, {{"FT_ReleaseOverlapped", FT3_OK, {}, -1, 2}}, 50, true,
         release2},
        {"two queued: aborted, both awaited, then released", 2,
         {{"FT_AbortPipe"}, {"FT_GetOverlappedResult", FT3_OPERATION_ABORTED},
          {"FT_GetOverlappedResult", FT3_IO_INCOMPLETE},
          {"FT_GetOverlappedResult", FT3_OPERATION_ABORTED},
          {"FT_ReleaseOverlapped", FT3_OK, {}, -1, 2}},
         50, true,
         {"FT_AbortPipe", "FT_GetOverlappedResult", "FT_GetOverlappedResult", "sleep",
          "FT_GetOverlappedResult", "FT_ReleaseOverlapped", "FT_ReleaseOverlapped"}},
        {"a handle the driver no longer knows ends the reads too", 1,
         {{"FT_AbortPipe", FT3_INVALID_HANDLE}, {"FT_GetOverlappedResult", FT3_INVALID_HANDLE},
          {"FT_ReleaseOverlapped", FT3_INVALID_HANDLE}},
         50, true, {"FT_AbortPipe", "FT_GetOverlappedResult", "FT_ReleaseOverlapped"}},
    };
    // clang-format on
    for (const Case &c : cases) {
        ResetFakes();
        QueueFixture f;
        // One queued read: a stream of one read, which takes one record.
        const uint32_t records = c.queuedReads == 1 ? 1 : 2;
        std::vector<Step> opening = {{"FT_InitializeOverlapped", FT3_OK, {}, -1, records}};
        if (c.queuedReads > 0) {
            opening.push_back({kQueued, FT3_IO_PENDING, {}, -1, c.queuedReads});
        }
        scripted::Script(opening);
        ASSERT_EQ(OpenStreamQueue(&f.queue, kHandle, f.buffers, 2, kReadBytes,
                                  c.queuedReads == 1 ? kReadBytes : UINT64_MAX),
                  0u);
        if (c.queuedReads > 0) {
            ASSERT_EQ(QueueStreamReads(&f.queue), 0u);
        }
        ResetFakes();
        scripted::Script(c.script);
        EXPECT_EQ(CloseStreamQueue(&f.queue, c.waitMilliseconds), c.ended) << c.what;
        EXPECT_EQ(scripted::CallNames(), c.calls) << c.what;
        EXPECT_EQ(f.queue.queued, 0u) << c.what;
    }
}

TEST_F(Usb3Link, CloseStreamQueueKeepsEverythingOfAReadThatNeverEnds)
{
    QueueFixture f;
    scripted::Script(
        {{"FT_InitializeOverlapped", FT3_OK, {}, -1, 2}, {kQueued, FT3_IO_PENDING, {}, -1, 2}});
    ASSERT_EQ(OpenStreamQueue(&f.queue, kHandle, f.buffers, 2, kReadBytes, UINT64_MAX), 0u);
    ASSERT_EQ(QueueStreamReads(&f.queue), 0u);
    ResetFakes();
    fake_d3xx::SetIncompletePauseMicroseconds(1000);
    scripted::Script({{"FT_AbortPipe"},
                      {"FT_GetOverlappedResult", FT3_OPERATION_ABORTED},
                      {"FT_GetOverlappedResult", FT3_IO_INCOMPLETE, {}, 0, 1000000}});
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(CloseStreamQueue(&f.queue, 30));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(2)) << "the wait is bounded";
    Names names = scripted::CallNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "FT_ReleaseOverlapped"), 0);
    EXPECT_EQ(f.queue.queued, 1u);
    scripted::Script({});
}
