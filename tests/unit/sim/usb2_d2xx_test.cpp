// The D2XX stand-in's calls: device list, open and handles, the bridge's configuration, faults,
// pointer checks and the transcript.
#include <cstring>
#include <functional>

#include "usb2_bench_fixture.h"

namespace {

// EXPECT is used because ASSERT cannot leave a function that returns a value. If the lookup fails,
// the test is marked failed and goes on with whatever the zeroed record holds.
simbench_call TranscriptEntry(size_t index)
{
    simbench_call call{};
    EXPECT_EQ(simbench_transcript_entry(SIMBENCH_USB2, index, &call), 0);
    return call;
}

// Only the first arg_count values are copied, so comparing the result with a list checks the
// number of arguments as well as their values.
std::vector<double> Args(const simbench_call &call)
{
    return std::vector<double>(call.args, call.args + call.arg_count);
}

// Returns a copy, so a test can keep one from before a call and compare it with one from after.
simbench_bridge_config Bridge()
{
    simbench_bridge_config config{};
    EXPECT_EQ(simbench_bridge(1, &config), 0);
    return config;
}

// ---- Device list ----

TEST_F(Usb2Bench, DeviceListNeverWritesPastTheCountPassedIn)
{
    simbench_device devices[2];
    simbench_device_defaults(SIMBENCH_USB2, 1, &devices[0]);
    simbench_device_defaults(SIMBENCH_USB2, 2, &devices[1]);
    // The bench's field has room for a terminator after 64 characters, but the driver record's
    // does not, which makes this the longest description a record can carry.
    std::memset(devices[1].description, 'D', 64);  // fills the field: no terminating zero
    devices[1].description[64] = '\0';
    // This marks the second device as already open without an FT_Open from the test.
    devices[1].open = 1;
    ASSERT_EQ(simbench_devices(SIMBENCH_USB2, devices, 2), 0);

    uint32_t count = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT2_OK);
    ASSERT_EQ(count, 2u);

    D2xxDeviceRecord records[2];
    // The 0xAB fill makes any write to a record visible, even a write of zeros.
    std::memset(records, 0xAB, sizeof records);
    D2xxDeviceRecord untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    // The count goes in as the capacity of the array and comes back as the number of records
    // filled. With two devices listed and room for one, the second record must keep its fill.
    count = 1;
    ASSERT_EQ(FT_GetDeviceInfoList(records, &count), FT2_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(std::memcmp(&records[1], &untouched, sizeof untouched), 0);
    EXPECT_STREQ(records[0].Description, "Single RS232-HS");

    count = 2;
    ASSERT_EQ(FT_GetDeviceInfoList(records, &count), FT2_OK);
    ASSERT_EQ(count, 2u);
    // No opened flag and a zero handle: installing the new list left device 0 closed, although the
    // fixture had opened it before.
    EXPECT_EQ(records[0].Flags, 2u);
    EXPECT_EQ(records[0].Type, 8u);
    EXPECT_EQ(records[0].ID, 0x04036014u);
    EXPECT_EQ(records[0].LocId, 1u);
    EXPECT_EQ(records[0].ftHandle, 0u);
    EXPECT_STREQ(records[0].SerialNumber, "SIM20001");
    EXPECT_EQ(records[1].Flags, 2u | FT2_FLAGS_OPENED);
    EXPECT_NE(records[1].ftHandle, 0u);
    // The length is given explicitly because the field has no terminator; a string comparison
    // would read on into the next field.
    EXPECT_EQ(std::string(records[1].Description, 64), std::string(64, 'D'));
    EXPECT_EQ(records[1].LocId, 2u);

    // The handle in the record is a live one: closing it frees the device.
    ASSERT_EQ(FT_Close(reinterpret_cast<FT_HANDLE>(records[1].ftHandle)), FT2_OK);
    ASSERT_EQ(FT_GetDeviceInfoList(records, &count), FT2_OK);
    EXPECT_EQ(records[1].Flags, 2u);
    EXPECT_EQ(records[1].ftHandle, 0u);
}

// ---- Open and handles ----

TEST_F(Usb2Bench, OpenChecksIndexAndState)
{
    FT_HANDLE other = nullptr;
    // The list holds one device, so index 1 is the first one past its end.
    EXPECT_EQ(FT_Open(1, &other), FT2_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_Open(-1, &other), FT2_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_Open(0, &other), FT2_DEVICE_NOT_OPENED);  // the fixture holds it open
    // None of the three failed opens may write to the caller's handle.
    EXPECT_EQ(other, nullptr);

    ASSERT_EQ(FT_Close(handle), FT2_OK);
    // The first close ends the handle's life, so a second one is refused instead of succeeding
    // quietly.
    EXPECT_EQ(FT_Close(handle), FT2_INVALID_HANDLE);
    ASSERT_EQ(FT_Open(0, &other), FT2_OK);
    EXPECT_NE(other, handle);  // handles are never reused
    // The step is exactly one, so the failed opens above used up no handle value.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(other) - reinterpret_cast<uintptr_t>(handle), 4096u);
}

// Every call on a handle rejects an unknown or closed one with status 1 and changes nothing.
TEST_F(Usb2Bench, UnknownOrClosedHandlesAreRefused)
{
    uint8_t buffer[16] = {};
    uint32_t word = 0;
    uint8_t byte = 0;
    // Apart from the handle the arguments are ones the calls accept, so a refusal can only come
    // from the handle. FT_Close is in the table too and must not disturb anything when refused.
    const std::pair<const char *, std::function<uint32_t(FT_HANDLE)>> calls[] = {
        {"FT_GetDriverVersion", [&](FT_HANDLE h) { return FT_GetDriverVersion(h, &word); }},
        {"FT_SetLatencyTimer", [&](FT_HANDLE h) { return FT_SetLatencyTimer(h, 2); }},
        {"FT_GetLatencyTimer", [&](FT_HANDLE h) { return FT_GetLatencyTimer(h, &byte); }},
        {"FT_ResetDevice", [&](FT_HANDLE h) { return FT_ResetDevice(h); }},
        {"FT_CyclePort", [&](FT_HANDLE h) { return FT_CyclePort(h); }},
        {"FT_ResetPort", [&](FT_HANDLE h) { return FT_ResetPort(h); }},
        {"FT_Close", [&](FT_HANDLE h) { return FT_Close(h); }},
        {"FT_SetBaudRate", [&](FT_HANDLE h) { return FT_SetBaudRate(h, 9600); }},
        {"FT_SetDataCharacteristics",
         [&](FT_HANDLE h) { return FT_SetDataCharacteristics(h, 8, 0, 0); }},
        {"FT_SetBitMode", [&](FT_HANDLE h) { return FT_SetBitMode(h, 0xFF, 0x40); }},
        {"FT_GetQueueStatus", [&](FT_HANDLE h) { return FT_GetQueueStatus(h, &word); }},
        {"FT_Read", [&](FT_HANDLE h) { return FT_Read(h, buffer, 5, &word); }},
        {"FT_Write", [&](FT_HANDLE h) { return FT_Write(h, buffer, 9, &word); }},
    };
    FT_HANDLE closed = handle;
    ASSERT_EQ(FT_Close(closed), FT2_OK);
    // These bytes are queued after the close, so that a refused read, reset or port call that
    // still touched the queue would change the count checked at the end.
    const uint8_t stale[] = {9, 9, 9};
    ASSERT_EQ(simbench_stale(1, stale, sizeof stale), 0);
    simbench_bridge_config before = Bridge();
    // Three kinds of bad handle: one that was valid until the close above, null, and a value that
    // was not handed out.
    FT_HANDLE bad[] = {closed, nullptr, reinterpret_cast<FT_HANDLE>(uintptr_t{0x1234})};
    for (const auto &call : calls) {
        for (FT_HANDLE h : bad) {
            SCOPED_TRACE(testing::Message() << call.first << " on " << h);
            EXPECT_EQ(call.second(h), FT2_INVALID_HANDLE);
        }
    }
    simbench_bridge_config after = Bridge();
    // The configuration includes the reset count, so this also catches a refused FT_ResetDevice
    // that was still counted.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(Queued(), 3u);
    // With a null buffer simbench_wire only reports how many bytes reached the device; none of the
    // refused writes may have sent any.
    EXPECT_EQ(simbench_wire(SIMBENCH_USB2, nullptr, 0), 0u);
}

TEST_F(Usb2Bench, NullPointersAreRefused)
{
    EXPECT_EQ(FT_CreateDeviceInfoList(nullptr), FT2_INVALID_PARAMETER);
    uint32_t count = 1;
    // The records pointer and the count pointer are checked separately: here the count is valid
    // and only the array is missing.
    EXPECT_EQ(FT_GetDeviceInfoList(nullptr, &count), FT2_INVALID_PARAMETER);
    EXPECT_EQ(FT_GetDeviceInfoList(nullptr, nullptr), FT2_INVALID_PARAMETER);
    EXPECT_EQ(FT_Open(0, nullptr), FT2_INVALID_PARAMETER);
    // From here on the handle is open, so the status must name the parameter and not the handle.
    EXPECT_EQ(FT_GetDriverVersion(handle, nullptr), FT2_INVALID_PARAMETER);
    EXPECT_EQ(FT_GetLatencyTimer(handle, nullptr), FT2_INVALID_PARAMETER);
    EXPECT_EQ(FT_GetQueueStatus(handle, nullptr), FT2_INVALID_PARAMETER);
    uint8_t buffer[9] = {};
    EXPECT_EQ(FT_Read(handle, nullptr, 5, &count), FT2_INVALID_PARAMETER);
    EXPECT_EQ(FT_Read(handle, buffer, 5, nullptr), FT2_INVALID_PARAMETER);
    EXPECT_EQ(FT_Write(handle, nullptr, 9, &count), FT2_INVALID_PARAMETER);
    EXPECT_EQ(FT_Write(handle, buffer, 9, nullptr), FT2_INVALID_PARAMETER);
    // A write without a place for its written count is refused before any byte goes out, not
    // after.
    EXPECT_EQ(simbench_wire(SIMBENCH_USB2, nullptr, 0), 0u);
}

// ---- Configuration ----

// The configuration a USB 2 open makes, as the bench reports it and as the transcript shows it.
TEST_F(Usb2Bench, ConfigurationIsKeptAndRecorded)
{
    // The fixture's own FT_Open is in the transcript already; clearing it makes index 0 the first
    // call below.
    simbench_clear_transcript();
    uint32_t version = 0;
    uint8_t latency = 0;
    ASSERT_EQ(FT_GetDriverVersion(handle, &version), FT2_OK);
    EXPECT_EQ(version, 0x00021228u);
    ASSERT_EQ(FT_SetLatencyTimer(handle, 2), FT2_OK);
    ASSERT_EQ(FT_GetLatencyTimer(handle, &latency), FT2_OK);
    EXPECT_EQ(latency, 2);
    // The reset sits between the settings on purpose: the latency of 2 set before it must still be
    // there afterwards.
    ASSERT_EQ(FT_ResetDevice(handle), FT2_OK);
    ASSERT_EQ(FT_SetBaudRate(handle, 230400), FT2_OK);
    ASSERT_EQ(FT_SetDataCharacteristics(handle, 8, 0, 0), FT2_OK);
    ASSERT_EQ(FT_SetBitMode(handle, 0x0F, 0x40), FT2_OK);

    simbench_bridge_config bridge = Bridge();
    EXPECT_EQ(bridge.latency, 2u);
    EXPECT_EQ(bridge.baud, 230400u);
    EXPECT_EQ(bridge.word_length, 8u);
    EXPECT_EQ(bridge.stop_bits, 0u);
    EXPECT_EQ(bridge.parity, 0u);
    EXPECT_EQ(bridge.bit_mask, 0x0Fu);
    EXPECT_EQ(bridge.bit_mode, 0x40u);
    EXPECT_EQ(bridge.resets, 1u);

    // For the calls that return a value, the recorded argument is the value delivered: the version
    // and the latency read back.
    struct Expected {
        const char *fn;
        std::vector<double> args;
    } expected[] = {
        {"FT_GetDriverVersion", {0x00021228}}, {"FT_SetLatencyTimer", {2}},
        {"FT_GetLatencyTimer", {2}},           {"FT_ResetDevice", {}},
        {"FT_SetBaudRate", {230400}},          {"FT_SetDataCharacteristics", {8, 0, 0}},
        {"FT_SetBitMode", {0x0F, 0x40}},
    };
    // The count must match before the loop, since both lists are read by the same index.
    ASSERT_EQ(simbench_transcript_count(SIMBENCH_USB2), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        simbench_call call = TranscriptEntry(i);
        EXPECT_STREQ(call.fn, expected[i].fn);
        EXPECT_EQ(call.handle, reinterpret_cast<uintptr_t>(handle)) << call.fn;
        EXPECT_EQ(call.status, 0u) << call.fn;
        EXPECT_EQ(Args(call), expected[i].args) << call.fn;
    }
}

// Values the chip cannot take are refused and leave the bridge as it was. The baud rows sit at
// the ends of the divider's range and in the gap between its two fastest steps.
TEST_F(Usb2Bench, ValuesTheChipCannotTakeAreRefused)
{
    // The rows run in order on one open bridge, so an accepted value stays in force for the rows
    // after it.
    struct Case {
        const char *what;
        std::function<uint32_t()> call;
        uint32_t status;
    } cases[] = {
        {"latency 1", [&] { return FT_SetLatencyTimer(handle, 1); }, FT2_INVALID_PARAMETER},
        {"latency 0", [&] { return FT_SetLatencyTimer(handle, 0); }, FT2_INVALID_PARAMETER},
        {"latency 255", [&] { return FT_SetLatencyTimer(handle, 255); }, FT2_OK},
        {"baud 0", [&] { return FT_SetBaudRate(handle, 0); }, FT2_INVALID_BAUD_RATE},
        {"baud 100", [&] { return FT_SetBaudRate(handle, 100); }, FT2_INVALID_BAUD_RATE},
        {"baud 300", [&] { return FT_SetBaudRate(handle, 300); }, FT2_OK},
        {"baud 921600", [&] { return FT_SetBaudRate(handle, 921600); }, FT2_OK},
        {"baud 9000000", [&] { return FT_SetBaudRate(handle, 9000000); }, FT2_INVALID_BAUD_RATE},
        {"baud 12000000", [&] { return FT_SetBaudRate(handle, 12000000); }, FT2_OK},
        {"baud 13000000", [&] { return FT_SetBaudRate(handle, 13000000); }, FT2_INVALID_BAUD_RATE},
        {"7 2 4", [&] { return FT_SetDataCharacteristics(handle, 7, 2, 4); }, FT2_OK},
        {"6 0 0", [&] { return FT_SetDataCharacteristics(handle, 6, 0, 0); },
         FT2_INVALID_PARAMETER},
        {"8 1 0", [&] { return FT_SetDataCharacteristics(handle, 8, 1, 0); },
         FT2_INVALID_PARAMETER},
        {"8 0 5", [&] { return FT_SetDataCharacteristics(handle, 8, 0, 5); },
         FT2_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each row, because accepted rows change the bridge. Only refused rows are
        // compared.
        simbench_bridge_config before = Bridge();
        EXPECT_EQ(c.call(), c.status);
        simbench_bridge_config after = Bridge();
        if (c.status != FT2_OK) {
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        }
    }
    // What remains is the last accepted value of each kind. The baud rate is still 12000000
    // although 13000000 was tried after it, and 7 2 4 outlasts the three refused formats.
    simbench_bridge_config bridge = Bridge();
    EXPECT_EQ(bridge.latency, 255u);
    EXPECT_EQ(bridge.baud, 12000000u);
    EXPECT_EQ(bridge.word_length, 7u);
    EXPECT_EQ(bridge.stop_bits, 2u);
    EXPECT_EQ(bridge.parity, 4u);
}

// A device reset purges the receive queue and leaves the bit mode; a new open also returns to
// UART mode but keeps what the queue holds; the port calls bring the bridge back as at power-on.
TEST_F(Usb2Bench, ResetsOpensAndPortCalls)
{
    const uint8_t stale[] = {1, 2, 3};
    // A mode other than 0 is set first; otherwise the check for 0 after the reset would prove
    // nothing.
    ASSERT_EQ(FT_SetBitMode(handle, 0xFF, 0x01), FT2_OK);
    ASSERT_EQ(simbench_stale(1, stale, sizeof stale), 0);
    ASSERT_EQ(FT_ResetDevice(handle), FT2_OK);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(Bridge().bit_mode, 0u);
    EXPECT_EQ(Bridge().resets, 1u);

    // The reset has just returned the mode to 0, so it is set again to show that reopening clears
    // it too.
    ASSERT_EQ(FT_SetBitMode(handle, 0xFF, 0x01), FT2_OK);
    ASSERT_EQ(FT_SetBaudRate(handle, 230400), FT2_OK);
    ASSERT_EQ(simbench_stale(1, stale, sizeof stale), 0);
    ASSERT_EQ(FT_Close(handle), FT2_OK);
    // The new handle goes into the fixture's member, because the old one is dead and the helpers
    // use that member.
    ASSERT_EQ(FT_Open(0, &handle), FT2_OK);
    EXPECT_EQ(Bridge().bit_mode, 0u);
    // Unlike the bit mode, the baud rate survives closing and reopening.
    EXPECT_EQ(Bridge().baud, 230400u);
    EXPECT_EQ(Queued(), 3u);

    using PortCall = uint32_t (*)(FT_HANDLE);
    for (PortCall port : {PortCall{FT_CyclePort}, PortCall{FT_ResetPort}}) {
        // Latency 2 and the queued bytes are put back on each pass, so that each port call has
        // something of its own to undo.
        ASSERT_EQ(FT_SetLatencyTimer(handle, 2), FT2_OK);
        ASSERT_EQ(simbench_stale(1, stale, sizeof stale), 0);
        ASSERT_EQ(port(handle), FT2_OK);
        simbench_bridge_config bridge = Bridge();
        EXPECT_EQ(bridge.latency, 16u);
        EXPECT_EQ(bridge.baud, 9600u);
        // The count still reads 1, from the FT_ResetDevice above; neither port call adds to it.
        EXPECT_EQ(bridge.resets, 1u);
        EXPECT_EQ(Queued(), 0u);
        uint32_t version = 0;
        EXPECT_EQ(FT_GetDriverVersion(handle, &version), FT2_OK);  // still open
    }
}

// ---- Faults ----

// A fault answers its call before anything else happens: no handle check, no bytes to the
// device, no poll counted.
TEST_F(Usb2Bench, FaultsFireFirstAndDoNothingElse)
{
    // The arguments after the name are which call fails, the status it returns and whether it
    // keeps failing. Here the second FT_Write returns 4, once.
    ASSERT_EQ(simbench_fault(SIMBENCH_USB2, "FT_Write", 2, 4, 0), 0);
    Send("W0010001\r");
    // The 77 is a marker: a faulted call must not even set the written count to 0.
    uint32_t written = 77;
    char line[] = "W0010002\r";
    // Called directly because Send asserts success.
    EXPECT_EQ(FT_Write(handle, line, 9, &written), FT2_IO_ERROR);
    EXPECT_EQ(written, 77u);
    // The line carries a three-digit register and a four-digit value in hex, so register 0x001
    // still holds the 1 of the first write, not the 2 of the faulted one.
    EXPECT_EQ(Register(0x001), 1);
    Send("W0010003\r");
    EXPECT_EQ(Register(0x001), 3);
    EXPECT_EQ(simbench_fired(SIMBENCH_USB2, "FT_Write"), 1u);

    // The first call asks for the size, the second copies the bytes. The line of the faulted write
    // must be missing from them.
    std::vector<uint8_t> wire(simbench_wire(SIMBENCH_USB2, nullptr, 0));
    simbench_wire(SIMBENCH_USB2, wire.data(), wire.size());
    EXPECT_EQ(std::string(wire.begin(), wire.end()), "W0010001\rW0010003\r");

    // An always fault on the polls keeps a held reply held.
    ASSERT_EQ(simbench_set("reply_delay_polls", 2), 0);
    Send("R0010123\r");
    // The last argument of 1 makes the fault answer each poll until the faults are cleared.
    ASSERT_EQ(simbench_fault(SIMBENCH_USB2, "FT_GetQueueStatus", 1, 18, 1), 0);
    uint32_t count = 0;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(FT_GetQueueStatus(handle, &count), FT2_OTHER_ERROR);
    EXPECT_EQ(simbench_fired(SIMBENCH_USB2, "FT_GetQueueStatus"), 5u);
    simbench_clear_faults();
    // The reply is held for two polls. Had the five faulted polls counted, it would already be
    // here; instead two more polls report 0 and the third reports its 5 bytes.
    EXPECT_EQ(Arrived(), 0u);
    EXPECT_EQ(Arrived(), 0u);
    EXPECT_EQ(Arrived(), 5u);

    // A fault on a closed handle still answers with its own status.
    ASSERT_EQ(FT_Close(handle), FT2_OK);
    // Calls are numbered from when the fault is set: FT_Close has already run once, yet call 1 is
    // the next one. Its status 18 instead of the invalid-handle status shows that the fault is
    // answered before the handle is checked.
    ASSERT_EQ(simbench_fault(SIMBENCH_USB2, "FT_Close", 1, 18, 0), 0);
    EXPECT_EQ(FT_Close(handle), FT2_OTHER_ERROR);
    FT_HANDLE other = nullptr;
    // The device exists and is free, so only the fault can make this open fail. The open after it
    // succeeds because the fault fires once.
    ASSERT_EQ(simbench_fault(SIMBENCH_USB2, "FT_Open", 1, 2, 0), 0);
    EXPECT_EQ(FT_Open(0, &other), FT2_DEVICE_NOT_FOUND);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(FT_Open(0, &other), FT2_OK);
}

// ---- Transcript ----

// One register read as the link makes it: the write with its bytes, the polls (identical ones
// merged), the read with the bytes it delivered.
TEST_F(Usb2Bench, TranscriptHoldsTheBytesOfAnExchange)
{
    // Presetting the register fixes the reply: four hex digits and a carriage return, 5 bytes.
    ASSERT_EQ(simbench_register_set(SIMBENCH_USB2, 1, 0x268, 0x00FF), 0);
    ASSERT_EQ(simbench_set("reply_delay_polls", 3), 0);
    simbench_clear_transcript();
    Send("R2680123\r");
    // The reply is held for three polls, so the loop ends on the fourth.
    while (Arrived() < 5) {
    }
    EXPECT_EQ(ReadText(5), "00FF\r");

    // Six calls make four entries: the write, three empty polls merged into one, the poll that saw
    // the reply, and the read.
    ASSERT_EQ(simbench_transcript_count(SIMBENCH_USB2), 4u);
    simbench_call write = TranscriptEntry(0);
    EXPECT_STREQ(write.fn, "FT_Write");
    EXPECT_EQ(Args(write), std::vector<double>{9});
    // Bytes sent to the device are kept in out, bytes received from it in in.
    EXPECT_EQ(std::string(write.out, write.out + write.out_count), "R2680123\r");
    simbench_call empty = TranscriptEntry(1);
    EXPECT_STREQ(empty.fn, "FT_GetQueueStatus");
    EXPECT_EQ(Args(empty), std::vector<double>{0});
    EXPECT_EQ(empty.repeat, 3u);
    simbench_call full = TranscriptEntry(2);
    // This poll has the same name as the ones before it, but it reported 5 instead of 0, so it
    // gets an entry of its own.
    EXPECT_EQ(Args(full), std::vector<double>{5});
    EXPECT_EQ(full.repeat, 1u);
    simbench_call read = TranscriptEntry(3);
    EXPECT_STREQ(read.fn, "FT_Read");
    EXPECT_EQ(Args(read), std::vector<double>{5});
    EXPECT_EQ(std::string(read.in, read.in + read.in_count), "00FF\r");
}

}  // namespace
