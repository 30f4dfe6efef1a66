// No driver call of the USB 2 stand-in allocates: a register read with its polls, writes, and the
// raw entries of an acquisition, once the bench is set up.
#include <cmath>

#include "allocation_counter.h"
#include "usb2_bench_fixture.h"

namespace {

TEST_F(Usb2Bench, CallsAllocateNothing)
{
    std::vector<uint8_t> buffer(8 * 4096);
    auto session = [&] {
        uint32_t n = 0;
        char read[] = "R0050123\r";
        FT_Write(handle, read, 9, &n);
        while (FT_GetQueueStatus(handle, &n) == FT2_OK && n < 5) {
        }
        FT_Read(handle, buffer.data(), 5, &n);
        char setup[] = "W2691234\rW26B1000\rW268997D\r";
        FT_Write(handle, setup, 27, &n);
        FT_Read(handle, buffer.data(), static_cast<uint32_t>(buffer.size()), &n);
        FT_SetLatencyTimer(handle, 2);
    };
    session();
    EXPECT_EQ(AllocationsIn(session), 0);
}

}  // namespace
