// No driver call of the USB 3 stand-in allocates: register transactions, a FIFO read, a stream
// read and an overlapped read, once the bench is set up (records, payloads and waveforms all live
// in room taken in advance).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "allocation_counter.h"
#include "d3xx_api.h"
#include "d3xx_form.h"
#include "device_model.h"
#include "simbench.h"

namespace {

using d3xx_form::kBlocking;
using d3xx_form::QueueRead;

std::vector<uint8_t> Frame(uint16_t command, uint16_t address, uint16_t data)
{
    uint16_t w[4] = {command, address, data, 0};
    w[3] = simbench::CheckWord(0xFFFF, w, 3);
    std::vector<uint8_t> bytes;
    for (uint16_t word : w) {
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

TEST(Usb3Calls, AllocateNothing)
{
    simbench_reset();
    ASSERT_EQ(simbench_set("fill_rate", INFINITY), 0);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Create(nullptr, FT3_OPEN_BY_INDEX, &handle), FT3_OK);
    std::vector<std::vector<uint8_t>> frames = {Frame(0x57, 0x269, 0x1234), Frame(0x57, 0x26B, 512),
                                                Frame(0x57, 0x268, 0x997D), Frame(0x52, 0, 0),
                                                Frame(0x46, 0, 0),          Frame(0x53, 0, 0)};
    std::vector<uint8_t> buffer(8 * 100000);
    OVERLAPPED ov{};
    uint32_t n = 0;
    auto session = [&] {
        for (size_t f = 0; f < 4; ++f) {
            FT_WritePipe(handle, kPipeOut, frames[f].data(), 8, &n, kBlocking);
            FT_ReadPipe(handle, kPipeIn, buffer.data(), 8, &n, kBlocking);
        }
        FT_WritePipe(handle, kPipeOut, frames[4].data(), 8, &n, kBlocking);
        FT_ReadPipe(handle, kPipeIn, buffer.data(), 8 * 512, &n, kBlocking);
        FT_WritePipe(handle, kPipeOut, frames[5].data(), 8, &n, kBlocking);
        FT_InitializeOverlapped(handle, &ov);
        QueueRead(handle, buffer.data(), static_cast<uint32_t>(buffer.size()), &n, &ov);
        FT_GetOverlappedResult(handle, &ov, &n, 1);
        FT_ReleaseOverlapped(handle, &ov);
    };
    session();  // the first round may set up what the process keeps (thread-locals and the like)
    ASSERT_EQ(n, buffer.size());
    EXPECT_EQ(AllocationsIn(session), 0);
    simbench_reset();
}

}  // namespace
