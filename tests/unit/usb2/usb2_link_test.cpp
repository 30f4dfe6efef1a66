// The USB 2 register read and write against a model of the bridge: the scripted D2XX driver of
// tests/support answers FT_GetQueueStatus, FT_Read and FT_Write from one receive queue, and the
// fake host records the console text. The model answers each line that was sent with the next
// scripted reply; a reply can be held back for a number of queue polls, which is how a late
// reply is made.
#include "usb2_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "fake_d2xx.h"
#include "fake_host.h"
#include "gtest_faults.h"

namespace {

struct ScriptedReply {
    std::string bytes;        // empty: the line gets no answer
    uint64_t delayPolls = 0;  // queue polls that pass before the reply shows
};

struct PendingReply {
    std::string bytes;
    uint64_t visibleAtQuery;
};

struct FakeBridge {
    std::deque<uint8_t> queue;

    // Device side: replies to the sent lines in order; once used up, defaultReply answers
    // every further line (empty = the device stays silent).
    std::vector<ScriptedReply> replies;
    size_t nextReply = 0;
    std::string defaultReply;
    std::vector<PendingReply> pending;

    // Faults, by 1-based call number; queueStatusAlways fails every query.
    std::map<uint64_t, uint32_t> queueStatusFaults;
    uint32_t queueStatusAlways = 0;
    std::map<uint64_t, uint32_t> writeFaults;
    std::map<uint64_t, uint32_t> readFaults;
    uint32_t maxDeliveredPerRead = UINT32_MAX;

    // What the link did.
    uint64_t queueQueries = 0;
    std::vector<std::string> writtenLines;
    std::vector<uint32_t> readLengths;
    std::vector<size_t> queuedAtRead;
    std::vector<size_t> queuedAtWrite;
};

FakeBridge bridge;

FT_HANDLE const kHandle = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(0x7F2B00001000));

void Queue(const std::string &bytes)
{
    bridge.queue.insert(bridge.queue.end(), bytes.begin(), bytes.end());
}

std::string Repeat(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

const std::string kQueueFailureLines =
    "      ====== Error  at FT_GetQueueStatus ======\n      ftStatus = 4";
const std::string kDigitError = "\t Error found in string";

constexpr uint64_t kAttempts = 10;
constexpr uint64_t kSendsPerAttempt = 10;
constexpr uint64_t kPollsPerSend = 10000;

scripted::Step AnswerFromBridge(const scripted::Call &call);

// A fresh bridge behind the scripted driver, which keeps no log of its own (the bridge records
// what the link did, a million polls included), and an empty console.
void ResetBridge()
{
    bridge = FakeBridge{};
    support::ReportFaultsAsTestFailures();
    scripted::Reset();
    scripted::KeepLog(false);
    scripted::AnswerFrom(AnswerFromBridge);
    fakehost::Reset();
}

class ReadRegAsciiTest : public ::testing::Test {
protected:
    void SetUp() override { ResetBridge(); }

    uint32_t Read(int32_t address)
    {
        value = 0xDEAD;  // the link must overwrite it on every path
        return ReadRegAscii(kHandle, address, &value);
    }

    uint32_t value = 0;
};

}  // namespace

namespace {

scripted::Step QueueStatus()
{
    uint64_t call = ++bridge.queueQueries;
    for (auto it = bridge.pending.begin(); it != bridge.pending.end();) {
        if (it->visibleAtQuery <= call) {
            Queue(it->bytes);
            it = bridge.pending.erase(it);
        } else {
            ++it;
        }
    }
    if (bridge.queueStatusAlways != 0) {
        return {"FT_GetQueueStatus", bridge.queueStatusAlways};
    }
    auto fault = bridge.queueStatusFaults.find(call);
    if (fault != bridge.queueStatusFaults.end()) {
        return {"FT_GetQueueStatus", fault->second};
    }
    return {"FT_GetQueueStatus", 0, {}, static_cast<int64_t>(bridge.queue.size())};
}

scripted::Step Read(uint32_t length)
{
    bridge.readLengths.push_back(length);
    bridge.queuedAtRead.push_back(bridge.queue.size());
    auto fault = bridge.readFaults.find(bridge.readLengths.size());
    if (fault != bridge.readFaults.end()) {
        return {"FT_Read", fault->second, {}, 0};
    }
    size_t count = std::min<size_t>({length, bridge.queue.size(), bridge.maxDeliveredPerRead});
    std::vector<uint8_t> bytes(bridge.queue.begin(), bridge.queue.begin() + count);
    bridge.queue.erase(bridge.queue.begin(), bridge.queue.begin() + count);
    return {"FT_Read", 0, bytes};
}

scripted::Step Write(const std::vector<uint8_t> &line)
{
    bridge.writtenLines.emplace_back(line.begin(), line.end());
    bridge.queuedAtWrite.push_back(bridge.queue.size());
    auto fault = bridge.writeFaults.find(bridge.writtenLines.size());
    if (fault != bridge.writeFaults.end()) {
        return {"FT_Write", fault->second};
    }
    ScriptedReply reply{bridge.defaultReply, 0};
    if (bridge.nextReply < bridge.replies.size()) {
        reply = bridge.replies[bridge.nextReply++];
    }
    if (!reply.bytes.empty()) {
        bridge.pending.push_back({reply.bytes, bridge.queueQueries + 1 + reply.delayPolls});
    }
    return {"FT_Write"};
}

scripted::Step AnswerFromBridge(const scripted::Call &call)
{
    EXPECT_EQ(call.handle, kHandle) << call.fn;
    if (call.fn == "FT_GetQueueStatus") {
        return QueueStatus();
    }
    if (call.fn == "FT_Read") {
        return Read(call.length);
    }
    if (call.fn == "FT_Write") {
        return Write(call.out);
    }
    ADD_FAILURE() << call.fn << " is no part of a register read or write";
    return {call.fn.c_str(), FT2_OTHER_ERROR, {}, 0};
}

}  // namespace

namespace {

// One reply per row, given to the first line; a rejected reply is followed by a good one so the
// row also shows that the read goes on to its next attempt.
struct ReplyCase {
    const char *name;
    std::string firstReply;
    uint32_t expectedValue;
    const char *expectedConsole;
    size_t expectedLines;
};

TEST_F(ReadRegAsciiTest, JudgesTheReplyByItsFiveBytes)
{
    const ReplyCase cases[] = {
        {"valid", "00FF\r", 0x00FF, "", 1},
        {"upper-case digits", "ABCD\r", 0xABCD, "", 1},
        {"lower-case digits", "ffff\r", 0x1234, "\t Error found in string", 2},
        {"non-digit", "12G4\r", 0x1234, "\t Error found in string", 2},
        {"fifth byte not CR", "00FFX", 0x1234, "", 2},
    };
    for (const ReplyCase &c : cases) {
        SetUp();
        bridge.replies = {{c.firstReply}, {"1234\r"}};
        EXPECT_EQ(Read(0x268), 0u) << c.name;
        EXPECT_EQ(value, c.expectedValue) << c.name;
        EXPECT_EQ(fakehost::Console(), c.expectedConsole) << c.name;
        ASSERT_EQ(bridge.writtenLines.size(), c.expectedLines) << c.name;
        for (const std::string &line : bridge.writtenLines) {
            EXPECT_EQ(line, "R2680123\r") << c.name;
        }
    }
}

TEST_F(ReadRegAsciiTest, RejectedRepliesInEveryAttemptGiveStatus18)
{
    bridge.defaultReply = "ffff\r";
    EXPECT_EQ(Read(5), kStatusNoValidReply);
    EXPECT_EQ(value, 0u);
    // The message has no line break, so ten of them run together on one line.
    EXPECT_EQ(fakehost::Console(), Repeat(kDigitError, 10));
    EXPECT_EQ(bridge.writtenLines.size(), kAttempts);
}

// Four bytes are one short of a reply: the line goes out again, the next reply joins them, the
// five bytes then read end in a digit instead of CR, and the next attempt drains the rest.
TEST_F(ReadRegAsciiTest, FourBytesAreNotAReply)
{
    bridge.replies = {{"00FF"}, {"1234\r"}, {"0ABC\r"}};
    EXPECT_EQ(Read(0x268), 0u);
    EXPECT_EQ(value, 0x0ABCu);
    EXPECT_EQ(fakehost::Console(), "\t Bytes in buffer : 4\n\t Clearing Buffer...\n");
    EXPECT_EQ(bridge.writtenLines.size(), 3u);
}

TEST_F(ReadRegAsciiTest, ReadsOnlyTheReplyWhenMoreIsQueued)
{
    bridge.replies = {{"00FF\rEXTRA"}};
    EXPECT_EQ(Read(0x268), 0u);
    EXPECT_EQ(value, 0x00FFu);
    EXPECT_EQ(bridge.readLengths, std::vector<uint32_t>{5});
    EXPECT_EQ(bridge.queue.size(), 5u);
}

TEST_F(ReadRegAsciiTest, DrainsStaleBytesBeforeSending)
{
    Queue("1234567");
    bridge.replies = {{"0ABC\r"}};
    EXPECT_EQ(Read(0x268), 0u);
    EXPECT_EQ(value, 0x0ABCu);
    EXPECT_EQ(fakehost::Console(), "\t Bytes in buffer : 7\n\t Clearing Buffer...\n");
    EXPECT_EQ(bridge.queuedAtWrite, std::vector<size_t>{0});
}

// Far more than any drain buffer; the fake also hands over less than asked per read, as a real
// driver may. Under the address sanitizer a drain that reads it all into its buffer crashes.
TEST_F(ReadRegAsciiTest, DrainsABacklogLargerThanItsBufferInPieces)
{
    const size_t backlog = 100000;
    Queue(std::string(backlog, '\x5A'));
    bridge.maxDeliveredPerRead = 3000;
    bridge.replies = {{"0001\r"}};
    EXPECT_EQ(Read(0x268), 0u);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(fakehost::Console(), "\t Bytes in buffer : 100000\n\t Clearing Buffer...\n");
    EXPECT_EQ(bridge.queuedAtWrite, std::vector<size_t>{0});

    ASSERT_GE(bridge.readLengths.size(), 3u);  // several pieces, then the reply
    size_t drainReads = bridge.readLengths.size() - 1;
    for (size_t i = 0; i < drainReads; ++i) {
        EXPECT_LE(bridge.readLengths[i], bridge.queuedAtRead[i]) << "piece " << i;
        EXPECT_LT(bridge.readLengths[i], backlog) << "piece " << i;
    }
    EXPECT_EQ(bridge.readLengths.back(), 5u);
}

TEST_F(ReadRegAsciiTest, AFailedDrainEndsTheAttemptAndTheNextOneDrainsAgain)
{
    Queue("1234567");
    bridge.readFaults = {{1, 4}};
    bridge.replies = {{"0042\r"}};
    EXPECT_EQ(Read(0x268), 0u);
    EXPECT_EQ(value, 0x42u);
    EXPECT_EQ(fakehost::Console(), Repeat("\t Bytes in buffer : 7\n\t Clearing Buffer...\n", 2));
    EXPECT_EQ(bridge.writtenLines.size(), 1u);
}

// A driver that reports bytes waiting but hands none over: the drain must give up rather than
// ask again for ever, and each attempt still sends its line.
TEST_F(ReadRegAsciiTest, ADrainThatGetsNoBytesEndsAndTheReadGoesOn)
{
    Queue("1234567");
    bridge.maxDeliveredPerRead = 0;
    bridge.defaultReply = "0042\r";
    EXPECT_EQ(Read(0x268), kStatusNoValidReply);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(bridge.writtenLines.size(), kAttempts);
}

TEST_F(ReadRegAsciiTest, ADeviceThatNeverAnswersGetsTenAttemptsOfTenSends)
{
    EXPECT_EQ(Read(0x268), kStatusNoValidReply);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(fakehost::Console(), "");
    EXPECT_EQ(bridge.writtenLines.size(), kAttempts * kSendsPerAttempt);
    // One query at the start of each attempt, then the polls after every send.
    EXPECT_EQ(bridge.queueQueries, kAttempts + kAttempts * kSendsPerAttempt * kPollsPerSend);
    EXPECT_TRUE(bridge.readLengths.empty());
}

TEST_F(ReadRegAsciiTest, AFailingQueueQueryEndsEveryAttemptWithTwoLines)
{
    bridge.queueStatusAlways = 4;
    EXPECT_EQ(Read(0x268), kStatusNoValidReply);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(fakehost::Console(), Repeat(kQueueFailureLines, 10));
    EXPECT_TRUE(bridge.writtenLines.empty());
}

// Within one attempt the line goes out again after a failed write, a failed poll or polls that
// run out; none of these prints anything.
struct ResendCase {
    const char *name;
    std::map<uint64_t, uint32_t> writeFaults;
    std::map<uint64_t, uint32_t> queueStatusFaults;
    std::vector<ScriptedReply> replies;
    size_t expectedLines;
};

TEST_F(ReadRegAsciiTest, SendsTheLineAgainWithinAnAttempt)
{
    const ResendCase cases[] = {
        {"write fails", {{1, 4}}, {}, {{"00A1\r"}}, 2},
        {"first poll fails", {}, {{2, 4}}, {{""}, {"00A1\r"}}, 2},
        {"polls run out", {}, {}, {{""}, {""}, {"00A1\r"}}, 3},
        {"reply after the last poll of its send", {}, {}, {{"00A1\r", kPollsPerSend - 1}, {""}}, 1},
        {"reply one poll later, seen after the resend",
         {},
         {},
         {{"00A1\r", kPollsPerSend}, {""}},
         2},
    };
    for (const ResendCase &c : cases) {
        SetUp();
        bridge.writeFaults = c.writeFaults;
        bridge.queueStatusFaults = c.queueStatusFaults;
        bridge.replies = c.replies;
        EXPECT_EQ(Read(0x268), 0u) << c.name;
        EXPECT_EQ(value, 0x00A1u) << c.name;
        EXPECT_EQ(fakehost::Console(), "") << c.name;
        EXPECT_EQ(bridge.writtenLines.size(), c.expectedLines) << c.name;
    }
}

// The first line is answered only once its attempt has given up (its nine resends fail), so
// the late reply waits in the queue; the next attempt must drain it rather than take it.
TEST_F(ReadRegAsciiTest, ALateReplyIsDiscardedByTheNextAttempt)
{
    for (uint64_t send = 2; send <= kSendsPerAttempt; ++send) {
        bridge.writeFaults[send] = 4;
    }
    bridge.replies = {{"DEAD\r", kPollsPerSend}, {"0BEE\r"}};
    EXPECT_EQ(Read(0x268), 0u);
    EXPECT_EQ(value, 0x0BEEu);
    EXPECT_EQ(fakehost::Console(), "\t Bytes in buffer : 5\n\t Clearing Buffer...\n");
    EXPECT_EQ(bridge.writtenLines.size(), kSendsPerAttempt + 1);
}

class WriteRegAsciiTest : public ::testing::Test {
protected:
    void SetUp() override { ResetBridge(); }
};

TEST_F(WriteRegAsciiTest, SendsOneLineAndReturnsTheDriverStatus)
{
    const uint32_t statuses[] = {0, 4, 18};
    for (uint32_t status : statuses) {
        SetUp();
        Queue("stale");
        if (status != 0) {
            bridge.writeFaults = {{1, status}};
        }
        EXPECT_EQ(WriteRegAscii(kHandle, 0x268, 0x997D), status);
        EXPECT_EQ(bridge.writtenLines, std::vector<std::string>{"W268997D\r"});
        // No reply is awaited: the queue is neither queried nor read.
        EXPECT_EQ(bridge.queueQueries, 0u);
        EXPECT_TRUE(bridge.readLengths.empty());
        EXPECT_EQ(bridge.queue.size(), 5u);
        EXPECT_EQ(fakehost::Console(), "");
    }
}

}  // namespace
