// The recording format: what one side writes the other reads back unchanged, at the edges of its
// values (every byte value in texts and payloads, handles up to 2^64 - 1, negative arguments,
// payloads cut by the budget, full-length texts), and lines that make no sense are refused with
// the reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "recording.h"

namespace {

// Builds the record that strains the format: most numbers sit at a limit of their type, and the
// texts and payloads run through awkward bytes. CallsSurviveTheRoundTrip calls it twice, so it
// must give the same values each time.
recording::Call FullCall()
{
    recording::Call call;
    call.seq = 7;
    call.timeUs = 123456789;
    call.durationUs = 42;
    call.fn = "FT_GetDeviceInfoList";
    call.handle = UINT64_MAX;
    call.args = {{"room", 2}, {"index", -1}, {"wait", INT64_MIN}};
    call.status = UINT32_MAX;
    call.hasOut = true;
    call.outLength = 300;
    // 256 bytes are kept of the 300 that outLength states, so the record looks like one whose
    // payload the budget cut; the full length has to survive beside the shorter data.
    for (int b = 0; b < 256; ++b)
        call.out.push_back(static_cast<uint8_t>(b));  // cut short
    // A buffer that is present but empty must stay distinct from no buffer at all, which is why
    // hasIn is set while inLength is 0 and no bytes follow.
    call.hasIn = true;
    call.inLength = 0;
    // Result values are signed 64-bit, so the largest handle is stored as -1; its bits are the
    // same as those of UINT64_MAX.
    call.results = {{"count", 2}, {"handle", static_cast<int64_t>(UINT64_MAX)}};
    call.hasDevices = true;
    recording::DeviceEntry first;
    first.Flags = UINT32_MAX;
    first.ID = 0x0403601F;
    first.LocId = 1;
    // Starts at 1, so the text holds 255 characters without a zero byte. Among them are the quote,
    // the backslash, the newline and the bytes above 127, which a JSON text cannot simply carry
    // raw.
    for (int b = 1; b < 256; ++b)
        first.Description.push_back(static_cast<char>(b));
    first.SerialNumber = std::string(16, 'S');
    first.ftHandle = 0x7F3A00001000;
    recording::DeviceEntry second;  // every field at zero, empty texts
    call.devices = {first, second};
    return call;
}

// Compares field by field, so a failure names the field that changed instead of only saying that
// two records differ.
void ExpectSame(const recording::Call &a, const recording::Call &b)
{
    EXPECT_EQ(a.seq, b.seq);
    EXPECT_EQ(a.timeUs, b.timeUs);
    EXPECT_EQ(a.durationUs, b.durationUs);
    EXPECT_EQ(a.fn, b.fn);
    EXPECT_EQ(a.handle, b.handle);
    EXPECT_EQ(a.args, b.args);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.hasOut, b.hasOut);
    EXPECT_EQ(a.outLength, b.outLength);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.hasIn, b.hasIn);
    EXPECT_EQ(a.inLength, b.inLength);
    EXPECT_EQ(a.in, b.in);
    EXPECT_EQ(a.results, b.results);
    EXPECT_EQ(a.hasDevices, b.hasDevices);
    // Fatal, because the loop below indexes both lists by the size of the first; a shorter second
    // list would be read past its end.
    ASSERT_EQ(a.devices.size(), b.devices.size());
    for (size_t i = 0; i < a.devices.size(); ++i) {
        EXPECT_EQ(a.devices[i].Flags, b.devices[i].Flags);
        EXPECT_EQ(a.devices[i].ID, b.devices[i].ID);
        EXPECT_EQ(a.devices[i].LocId, b.devices[i].LocId);
        EXPECT_EQ(a.devices[i].Description, b.devices[i].Description);
        EXPECT_EQ(a.devices[i].SerialNumber, b.devices[i].SerialNumber);
        EXPECT_EQ(a.devices[i].ftHandle, b.devices[i].ftHandle);
    }
}

TEST(Recording, CallsSurviveTheRoundTrip)
{
    recording::Call plain;  // no bytes, no devices, nothing returned
    plain.seq = 1;
    plain.fn = "FT_Close";
    for (const recording::Call &call : {FullCall(), plain}) {
        recording::Call back;
        std::string line = recording::EncodeCall(call);
        // A recording holds one record per line, so the newline inside FullCall's Description has
        // to come out escaped.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // DecodeCall returns an empty string on success and the reason otherwise. Comparing after
        // a failed decode would only add misleading mismatches, so the test stops here.
        ASSERT_EQ(recording::DecodeCall(line, &back), "") << line;
        ExpectSame(call, back);
    }
    EXPECT_FALSE(FullCall().OutComplete());
}

TEST(Recording, HeaderSurvivesTheRoundTrip)
{
    recording::Header header;
    header.family = "usb2";
    // Backslashes need escaping in JSON, and the lone byte E9 is not valid UTF-8, so the text must
    // be carried byte by byte.
    header.library = "C:\\Programme\\FTDI\\ftd2xx64.dll \xE9";
    header.host = "lab-pc";
    header.start = "2026-12-22T07:15:10.647252Z";
    // Too large for a signed 64-bit number and not exact in a double, so it comes back equal only
    // if it is read as an unsigned integer.
    header.payloadBudget = UINT64_MAX;
    recording::Header back;
    ASSERT_EQ(recording::DecodeHeader(recording::EncodeHeader(header), &back), "");
    EXPECT_EQ(back.family, header.family);
    EXPECT_EQ(back.library, header.library);
    EXPECT_EQ(back.host, header.host);
    EXPECT_EQ(back.start, header.start);
    EXPECT_EQ(back.payloadBudget, header.payloadBudget);
}

// Lines a tap never writes, each refused with its reason.
TEST(Recording, RefusesLinesThatMakeNoSense)
{
    // Has neither braces nor "results", so each case closes the object itself and can leave that
    // field out or give it the wrong type.
    const std::string base =
        R"("seq":1,"t_us":0,"dur_us":0,"fn":"FT_Read","handle":5,"args":{"length":2},"status":0)";
    // A device entry with every field; a case repeats the one it spoils (the last one counts).
    const std::string device =
        R"("Flags":0,"Type":0,"ID":0,"LocId":0,"ftHandle":0,"SerialNumber":"","Description":"")";
    // Each line carries one defect just past a rule: "0102" is two bytes against an in_len of 1,
    // "012" has an odd number of digits, and 4294967296 is one more than 32 bits hold.
    struct Case {
        std::string line;
        std::string why;
    } cases[] = {
        {"{" + base + R"(,"results":{},"in_len":1,"in":"0102"})",
         "field \"in\" holds more bytes than \"in_len\""},
        {"{" + base + R"(,"results":{},"in":"01"})", "field \"in\" without \"in_len\""},
        {"{" + base + R"(,"results":{},"in_len":2,"in":"012"})", "field \"in\" is not hex bytes"},
        {"{" + base + R"(,"results":{"delivered":1.5}})",
         "\"results\" value \"delivered\" is not a whole number"},
        {"{" + base + R"(,"results":{"delivered":18446744073709551615}})",
         "\"results\" value \"delivered\" is not a whole number"},
        {"{" + base + "}", "no field \"results\""},
        {"{" + base + R"(,"results":[]})", "field \"results\" is not an object"},
        {"{" + base + R"(,"results":{},"devices":{}})", "field \"devices\" is not an array"},
        {"{" + base + R"(,"results":{},"devices":[{)" + device + R"(,"Description":"\u0100"}]})",
         "Description holds a character above 255"},
        {"{" + base + R"(,"results":{},"devices":[{)" + device + R"(,"Flags":4294967296}]})",
         "field \"Flags\" is not a whole number from 0 to 4294967295"},
        {R"({"seq":-1})", "field \"seq\" is not a whole number from 0 to 18446744073709551615"},
        {"[1,2]", "not a JSON record (a truncated line or garbage)"},
    };
    // The whole message is compared, so rewording a reason in the decoder means changing it here
    // too.
    for (const Case &c : cases) {
        recording::Call call;
        EXPECT_EQ(recording::DecodeCall(c.line, &call), c.why) << c.line;
    }
}

TEST(Recording, ReadsCrlfLinesAndLeavesOutAnUnfinishedLastOne)
{
    recording::Header header;
    header.family = "usb3";
    recording::Call call;
    call.seq = 1;
    call.fn = "FT_Close";
    std::string path = testing::TempDir() + "recording_crlf.jsonl";
    {
        // Binary mode keeps the line ends exactly as written, and the inner block closes the file
        // so that everything is flushed before ReadRecording opens it.
        std::ofstream file(path, std::ios::binary);
        file << recording::EncodeHeader(header) << "\r\n"
             << recording::EncodeCall(call) << "\r\n"
             << R"({"seq":2,"t_us")";
    }
    recording::Recording loaded;
    // An unfinished last line is no error: loading succeeds with the one whole call, and cutShort
    // tells that something was left out.
    ASSERT_EQ(recording::ReadRecording(path, &loaded), "");
    EXPECT_EQ(loaded.calls.size(), 1u);
    EXPECT_TRUE(loaded.cutShort);
    std::remove(path.c_str());
}

}  // namespace
