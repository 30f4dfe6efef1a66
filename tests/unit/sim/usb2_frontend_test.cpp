// The USB 2 device's ASCII front end, seen from the host side of the bridge: the lines written
// with FT_Write and what then arrives in the receive queue.
#include <cstdio>

#include "usb2_bench_fixture.h"

namespace {

const char kCr = '\r';

std::string SetupLines(uint32_t setup, uint16_t count)
{
    char text[64];
    std::snprintf(text, sizeof text, "W269%04X\rW26A%04X\rW26B%04X\rW268997D\r", setup & 0xFFFF,
                  setup >> 16, count);
    return text;
}

// The request lines of a block window, each of Y000..Y002 twice as the host sends them.
std::string BlockLines(uint16_t p0, uint16_t first, uint16_t last, uint16_t p3)
{
    char text[128];
    std::snprintf(text, sizeof text,
                  "Y000%04X\rY000%04X\rY001%04X\rY001%04X\rY002%04X\rY002%04X\rY003%04X\r", p0, p0,
                  first, first, last, last, p3);
    return text;
}

// ---- Register lines ----

// A read line is answered with the register's value in four upper-case digits; the values sit
// where a digit turns from 9 to A and at both ends of the range.
TEST_F(Usb2Bench, ReadLineAnswersTheRegisterValue)
{
    struct Case {
        uint32_t address;
        uint16_t value;
        const char *line;
        const char *reply;
    } cases[] = {
        {0x268, 0x1234, "R2680123\r", "1234\r"}, {0x005, 0x00A1, "R0050123\r", "00A1\r"},
        {0xFFF, 0xFFFF, "RFFF0123\r", "FFFF\r"}, {0x0A9, 0x9ABF, "R0A90123\r", "9ABF\r"},
        {0x123, 0x0000, "R1230123\r", "0000\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(simbench_register_set(SIMBENCH_USB2, 1, c.address, c.value), 0);
        Send(c.line);
        EXPECT_EQ(Arrived(), 5u);
        EXPECT_EQ(ReadText(5), c.reply);
        EXPECT_EQ(Arrived(), 0u);
    }
}

TEST_F(Usb2Bench, WriteLineSetsTheRegisterAndIsNotAnswered)
{
    Send("W1230BCD\r");
    EXPECT_EQ(Register(0x123), 0x0BCD);
    EXPECT_EQ(Queued(), 0u);
    Send("R1230123\r");
    EXPECT_EQ(ReadText(5), "0BCD\r");
}

TEST_F(Usb2Bench, LineSplitAcrossWritesIsOneLine)
{
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB2, 1, 0x268, 0x4321), 0);
    Send("R26");
    EXPECT_EQ(Queued(), 0u);
    Send("80123\r");
    EXPECT_EQ(ReadText(5), "4321\r");
}

// Lines the device does not understand get no answer and change nothing; the carriage return
// that ends each of them puts the device back in step for the next line.
TEST_F(Usb2Bench, MalformedLinesAreIgnored)
{
    const char *lines[] = {
        "R26a0123\r",                // lower-case digit
        "r2680123\r",                // lower-case letter
        "R2680124\r",                // read line without 0123
        "R268012\r",                 // one character short
        "R26801234\r",               // one character long
        "X2680123\r",                // unknown letter
        "W26G997D\r",                // address digit out of range
        "W268997d\r",                // lower-case data digit
        "Y0040001\r",                // block parameter 4
        "Y1000001\r",                // block line not starting Y00
        "\r",                        // empty line
        "R268\rR2680123R2680123\r",  // two lines run together
    };
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB2, 1, 0x268, 0x0042), 0);
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        Send(line);
        EXPECT_EQ(Queued(), 0u);
        EXPECT_EQ(Register(0x268), 0x0042);
        Send("R2680123\r");
        EXPECT_EQ(ReadText(5), "0042\r");
    }
}

// The reply a read line gets can be replaced for the k-th read line from now, once or from then on.
TEST_F(Usb2Bench, ReplyOverrides)
{
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB2, 1, 0x010, 0x00FF), 0);
    const uint8_t lower[] = {'f', 'f', 'f', 'f', kCr};
    ASSERT_EQ(simbench_reply(2, lower, sizeof lower, 0, 0), 0);
    Send("R0100123\r");
    EXPECT_EQ(ReadText(5), "00FF\r");
    Send("W0100001\r");  // a write line is not a read line
    Send("R0100123\r");
    EXPECT_EQ(ReadText(5), "ffff\r");
    Send("R0100123\r");
    EXPECT_EQ(ReadText(5), "0001\r");

    ASSERT_EQ(simbench_reply(1, nullptr, 0, 1, 0), 0);  // no reply to the next line only
    Send("R0100123\r");
    EXPECT_EQ(Queued(), 0u);
    Send("R0100123\r");
    EXPECT_EQ(ReadText(5), "0001\r");

    const uint8_t longer[] = {'1', '2', 'G', '4', kCr, 'X', 'Y'};
    ASSERT_EQ(simbench_reply(1, longer, sizeof longer, 0, 1), 0);
    for (int i = 0; i < 3; ++i) {
        Send("R0100123\r");
        EXPECT_EQ(ReadText(7), "12G4\rXY");
    }
}

// A reply held for n polls is seen by poll n + 1, whatever the time.
TEST_F(Usb2Bench, ReplyBecomesVisibleAfterTheDelayInPolls)
{
    for (uint32_t delay : {0u, 1u, 3u}) {
        SCOPED_TRACE(delay);
        ASSERT_EQ(simbench_set("reply_delay_polls", delay), 0);
        Send("R2680123\r");
        for (uint32_t poll = 1; poll <= delay; ++poll)
            EXPECT_EQ(Arrived(), 0u) << "poll " << poll;
        EXPECT_EQ(Arrived(), 5u);
        EXPECT_EQ(Read(5).size(), 5u);
    }
}

// Bytes left in the queue stay ahead of later replies, across handles, until read or purged.
TEST_F(Usb2Bench, StaleBytesStayAheadOfTheReply)
{
    const uint8_t stale[] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(simbench_stale(1, stale, sizeof stale), 0);
    EXPECT_EQ(Arrived(), 7u);
    ASSERT_EQ(FT_Close(handle), FT2_OK);
    ASSERT_EQ(FT_Open(0, &handle), FT2_OK);
    Send("R2680123\r");
    EXPECT_EQ(Arrived(), 12u);
    EXPECT_EQ(Read(7), std::vector<uint8_t>(stale, stale + 7));
    EXPECT_EQ(ReadText(5), "0000\r");
}

// ---- Acquisitions ----

// The start code makes the device send the entries asked for in register 619, raw.
TEST_F(Usb2Bench, StartCodeSendsTheRawEntries)
{
    for (uint16_t count : {1, 100}) {
        SCOPED_TRACE(count);
        Send(SetupLines(65539, count));
        EXPECT_EQ(Register(0x269), 0x0003);
        EXPECT_EQ(Register(0x26A), 0x0001);
        EXPECT_EQ(Register(0x26B), count);
        ASSERT_EQ(Arrived(), count * 8u);
        EXPECT_EQ(Read(count * 8u), EntryBytes(65539, 0, count));
    }
}

TEST_F(Usb2Bench, StartCodeWithCountZeroSendsNothing)
{
    Send(SetupLines(7, 0));
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(Usb2Bench, OtherValuesAtTheStartRegisterSendNothing)
{
    Send("W26B0004\rW268997C\rW2670997D\r");
    EXPECT_EQ(Queued(), 0u);
}

// The bench's shaping of the raw data: overfill, a lagging FIFO, withheld bytes.
TEST_F(Usb2Bench, RawEntriesFollowTheBenchSettings)
{
    struct Case {
        const char *name;
        double value;
        size_t bytes;  // of 4 entries asked for
    } cases[] = {
        {"extra_entries", 2, 6 * 8},   {"level_cap", 3, 3 * 8},      {"level_cap", 0, 0},
        {"short_block", 5, 4 * 8 - 5}, {"short_block", INFINITY, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        simbench_reset();
        ASSERT_EQ(simbench_set("byte_rate", INFINITY), 0);
        ASSERT_EQ(FT_Open(0, &handle), FT2_OK);
        ASSERT_EQ(simbench_set(c.name, c.value), 0);
        Send(SetupLines(0x00120034, 4));
        ASSERT_EQ(Queued(), c.bytes);
        std::vector<uint8_t> expected = EntryBytes(0x00120034, 0, 6);
        expected.resize(c.bytes);
        EXPECT_EQ(Read(static_cast<uint32_t>(c.bytes)), expected);
    }
}

// After Y003 the device sends the window's words; the repeated Y000..Y002 lines only set their
// parameter again.
TEST_F(Usb2Bench, BlockLinesSendTheWindow)
{
    struct Case {
        uint16_t p0, first, last, p3;
        size_t words;
    } cases[] = {
        {1, 16, 271, 0x00AB, 256},
        {0x0C05, 40, 40, 0x1234, 1},
        {2, 40, 39, 7, 0},
        {3, 0, 0xFFFF, 0xE0FF, 65536},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        Send(BlockLines(c.p0, c.first, c.last, c.p3));
        ASSERT_EQ(Queued(), c.words * 2);
        EXPECT_EQ(Read(static_cast<uint32_t>(c.words * 2)),
                  WindowBytes(c.p0, c.first, c.words, c.p3));
    }
}

// Parameters stay set: a later Y003 alone asks for the same window with a new parameter 3.
TEST_F(Usb2Bench, BlockParametersPersistUntilChanged)
{
    Send(BlockLines(1, 100, 103, 5));
    ASSERT_EQ(Read(8).size(), 8u);
    Send("Y0030009\r");
    EXPECT_EQ(Read(8), WindowBytes(1, 100, 4, 9));
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(Usb2Bench, WindowFollowsTheBenchSettings)
{
    ASSERT_EQ(simbench_set("extra_entries", 1), 0);
    Send(BlockLines(0, 8, 9, 0));
    EXPECT_EQ(Read(12), WindowBytes(0, 8, 6, 0));
    ASSERT_EQ(simbench_set("short_block", 3), 0);
    Send(BlockLines(0, 8, 9, 0));
    std::vector<uint8_t> expected = WindowBytes(0, 8, 6, 0);
    expected.resize(9);
    EXPECT_EQ(Read(12), expected);

    // However large the overfill, the device sends no more than its FIFO holds: 65535 entries.
    ASSERT_EQ(simbench_set("short_block", 0), 0);
    ASSERT_EQ(simbench_set("extra_entries", 4294967295.0), 0);
    Send(BlockLines(0, 8, 9, 0));
    ASSERT_EQ(Queued(), 8u * 65535);
    EXPECT_EQ(Read(8u * 65535), WindowBytes(0, 8, 4 * 65535, 0));
}

// ---- Byte rate ----

// Raw data arrives at the byte rate in force when the device starts sending: an explicit rate,
// or baud / 10 in UART mode, or the fast rate in any other bit mode, and no faster than the
// device acquires it. Slow rows take over half a second for the 16 bytes, fast ones well under a
// millisecond, so a read that waits 100 ms tells them apart.
TEST_F(Usb2Bench, RawDataArrivesAtTheBridgesByteRate)
{
    struct Case {
        double byteRate;
        double fastByteRate;
        double fillRate;
        uint32_t baud;
        uint8_t bitMode;
        bool slow;
    } cases[] = {
        {0, 1e7, INFINITY, 300, 0, true},  // UART: 30 bytes/s
        {0, 30, INFINITY, 3000000, 0, false},
        {0, 30, INFINITY, 3000000, 0x40, true},  // bit mode: the fast rate
        {0, 1e7, INFINITY, 300, 0x40, false},
        {30, 1e7, INFINITY, 3000000, 0x40, true},
        {INFINITY, 30, INFINITY, 300, 0, false},
        {INFINITY, 30, 4, 300, 0, true},  // 4 entries a second
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "byte_rate " << c.byteRate << " fast " << c.fastByteRate << " fill "
                     << c.fillRate << " baud " << c.baud << " mode " << int(c.bitMode));
        simbench_reset();
        ASSERT_EQ(FT_Open(0, &handle), FT2_OK);
        ASSERT_EQ(simbench_set("byte_rate", c.byteRate), 0);
        ASSERT_EQ(simbench_set("fast_byte_rate", c.fastByteRate), 0);
        ASSERT_EQ(simbench_set("fill_rate", c.fillRate), 0);
        ASSERT_EQ(simbench_set("read_timeout_ms", 100), 0);
        ASSERT_EQ(FT_SetBaudRate(handle, c.baud), FT2_OK);
        ASSERT_EQ(FT_SetBitMode(handle, 0xFF, c.bitMode), FT2_OK);
        Send(SetupLines(1, 2));
        EXPECT_EQ(Queued(), 16u);
        size_t got = Read(16).size();
        if (c.slow)
            EXPECT_LT(got, 16u);
        else
            EXPECT_EQ(got, 16u);
    }
}

// A paused device (fill_rate 0) sends nothing of an acquisition started meanwhile; the rate
// back, the next acquisition's entries come.
TEST_F(Usb2Bench, APausedDeviceSendsNoEntries)
{
    ASSERT_EQ(simbench_set("fill_rate", 0), 0);
    ASSERT_EQ(simbench_set("read_timeout_ms", 5), 0);
    Send(SetupLines(1, 2));
    EXPECT_EQ(Queued(), 0u);
    EXPECT_TRUE(Read(16).empty());
    ASSERT_EQ(simbench_set("fill_rate", INFINITY), 0);
    Send(SetupLines(1, 2));
    EXPECT_EQ(Read(16), EntryBytes(1, 0, 2));
}

// A read waits for bytes on their way, up to read_timeout_ms, then returns what it has.
TEST_F(Usb2Bench, ReadWaitsForBytesOnTheirWay)
{
    ASSERT_EQ(simbench_set("byte_rate", 400), 0);  // 16 bytes in 40 ms
    Send(SetupLines(1, 2));
    EXPECT_EQ(Read(16), EntryBytes(1, 0, 2));

    ASSERT_EQ(simbench_set("byte_rate", 40), 0);  // 16 bytes in 400 ms
    ASSERT_EQ(simbench_set("read_timeout_ms", 50), 0);
    Send(SetupLines(1, 2));
    std::vector<uint8_t> part = Read(16);
    EXPECT_LT(part.size(), 16u);
    EXPECT_EQ(part.size() + Queued(), 16u);
}

}  // namespace
