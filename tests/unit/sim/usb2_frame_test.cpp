// The USB 2 stand-in's call frame and reads at full size: a fault with status 0 on any call
// reports success and does nothing (it once crashed the host), tampered reads, and the largest
// raw transfers arriving intact.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "usb2_bench_fixture.h"

namespace {

TEST_F(Usb2Bench, StatusZeroFaultsReportSuccessAndDoNothing)
{
    const uint32_t untouched = 0xA5A5A5A5;
    struct Case {
        const char *fn;
        std::function<uint32_t(uint32_t *word)> call;
    };
    char line[] = "W0120034\r";
    uint8_t buffer[8];
    D2xxDeviceRecord records[2];
    const std::vector<Case> cases = {
        {"FT_CreateDeviceInfoList", [&](uint32_t *w) { return FT_CreateDeviceInfoList(w); }},
        {"FT_GetDeviceInfoList", [&](uint32_t *w) { return FT_GetDeviceInfoList(records, w); }},
        {"FT_Open", [&](uint32_t *w) { return FT_Open(0, reinterpret_cast<FT_HANDLE *>(w)); }},
        {"FT_GetDriverVersion", [&](uint32_t *w) { return FT_GetDriverVersion(handle, w); }},
        {"FT_SetLatencyTimer", [&](uint32_t *) { return FT_SetLatencyTimer(handle, 99); }},
        {"FT_GetLatencyTimer",
         [&](uint32_t *w) { return FT_GetLatencyTimer(handle, reinterpret_cast<uint8_t *>(w)); }},
        {"FT_ResetDevice", [&](uint32_t *) { return FT_ResetDevice(handle); }},
        {"FT_CyclePort", [&](uint32_t *) { return FT_CyclePort(handle); }},
        {"FT_ResetPort", [&](uint32_t *) { return FT_ResetPort(handle); }},
        {"FT_Close", [&](uint32_t *) { return FT_Close(handle); }},
        {"FT_SetBaudRate", [&](uint32_t *) { return FT_SetBaudRate(handle, 115200); }},
        {"FT_SetDataCharacteristics",
         [&](uint32_t *) { return FT_SetDataCharacteristics(handle, 7, 2, 1); }},
        {"FT_SetBitMode", [&](uint32_t *) { return FT_SetBitMode(handle, 0xFF, 0x40); }},
        {"FT_GetQueueStatus", [&](uint32_t *w) { return FT_GetQueueStatus(handle, w); }},
        {"FT_Read", [&](uint32_t *w) { return FT_Read(handle, buffer, 2, w); }},
        {"FT_Write", [&](uint32_t *w) { return FT_Write(handle, line, 9, w); }},
    };
    ASSERT_EQ(cases.size(), 16u);  // every call the stand-in exports
    simbench_stale(1, reinterpret_cast<const uint8_t *>("AB"), 2);
    for (const Case &c : cases) {
        ASSERT_EQ(simbench_fault(SIMBENCH_USB2, c.fn, 1, 0, 0), 0);
        uint64_t wide[2] = {untouched, untouched};
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(c.call(reinterpret_cast<uint32_t *>(wide)), FT2_OK) << c.fn;
        EXPECT_EQ(simbench_fired(SIMBENCH_USB2, c.fn), 1u) << c.fn;
        EXPECT_EQ(wide[0], untouched) << c.fn;
        EXPECT_EQ(buffer[0], 0xEE) << c.fn;
    }
    // Nothing acted: the bridge is open in its configuration as opened, the stale bytes wait,
    // the register was never written.
    simbench_bridge_config config;
    ASSERT_EQ(simbench_bridge(1, &config), 0);
    EXPECT_EQ(config.latency, 16u);
    EXPECT_EQ(config.baud, 9600u);
    EXPECT_EQ(config.bit_mode, 0u);
    EXPECT_EQ(config.resets, 0u);
    EXPECT_EQ(Register(0x012), 0);
    EXPECT_EQ(ReadText(2), "AB");
    EXPECT_EQ(simbench_wire(SIMBENCH_USB2, nullptr, 0), 0u);
}

TEST_F(Usb2Bench, TamperedReadsAreCutOrCorrupted)
{
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB2, 1, 0x005, 0x12AB), 0);
    ASSERT_EQ(simbench_tamper_read(SIMBENCH_USB2, 1, 1, 2, 0), 0);
    ASSERT_EQ(simbench_tamper_read(SIMBENCH_USB2, 2, 0, 1, 0x0101), 0);
    // A USB 3 tamper does not count USB 2 reads.
    ASSERT_EQ(simbench_tamper_truncate(1, 0), 0);
    Send("R0050123\r");
    EXPECT_EQ(ReadText(5), "12");
    EXPECT_EQ(Queued(), 0u);  // the rest was lost on the way
    Send("R0050123\r");
    // Word 1 (bytes 2 and 3) flipped in their lowest bits: "AB" becomes "@C".
    EXPECT_EQ(ReadText(5), "12@C\r");
    Send("R0050123\r");
    EXPECT_EQ(ReadText(5), "12AB\r");
}

// The largest raw transfers the device sends (a full FIFO of entries with noise, a window of
// 65,536 samples) arrive byte for byte, in reads that end inside a word.
TEST_F(Usb2Bench, FullSizeTransfersArriveIntact)
{
    const uint32_t setup = 0x03C00105;
    Send("W2690105\rW26A03C0\rW26BFFFF\rW268997D\r");
    std::vector<uint8_t> got = Read(65535 * 8 - 3);
    std::vector<uint8_t> tail = Read(3);
    got.insert(got.end(), tail.begin(), tail.end());
    EXPECT_TRUE(got == EntryBytes(setup, 0, 65535));

    const uint16_t p0 = 0x8123, p3 = 0xE0A7;  // noise 7 LSB
    Send("Y0008123\rY0010000\rY002FFFF\rY003E0A7\r");
    got = Read(2 * 65536);
    EXPECT_TRUE(got == WindowBytes(p0, 0, 65536, p3));
}

// Bytes of an acquisition still in the queue when the next one starts keep their own waveform,
// and come first.
TEST_F(Usb2Bench, AnEarlierAcquisitionsBytesKeepTheirWaveform)
{
    Send("W2690011\rW26A0000\rW26B0003\rW268997D\r");
    Send("W2690022\rW26A0001\rW26B0002\rW268997D\r");
    std::vector<uint8_t> expected = EntryBytes(0x11, 0, 3);
    std::vector<uint8_t> second = EntryBytes(0x10022, 0, 2);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(Read(40), expected);
}

}  // namespace
