// Fuzzes the USB 2 link over the scripted driver answering from fuzzer input: replies to the register read (any
// bytes, any count, late or never), the drain of whatever the queue claims to hold (counts up to
// 2^32 - 1, reads that deliver less or claim more), the settling of the queue before an
// acquisition, and the write. Beyond the sanitizers, the read's promise is checked: result 0 with
// a 16-bit value, or 18 or the short-write status with value 0.
#include <cstdlib>

#include "fake_host.h"
#include "fuzz_drivers.h"
#include "fuzz_input.h"
#include "usb2_link.h"

namespace {

FT_HANDLE const kHandle = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(0x7F2B00001000u));

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::StartRun(data, size, fuzz::D2xxStep, 240);
    switch (fuzz::Byte() % 4) {
    case 0: {
        uint32_t value = 0x12345678;
        uint32_t status = ReadRegAscii(kHandle, static_cast<int32_t>(fuzz::Word32()), &value);
        Require((status == 0 && value <= 0xFFFF) ||
                ((status == kStatusNoValidReply || status == kStatusShortWrite) && value == 0));
        break;
    }
    case 1: {
        uint32_t lateBytes = 0;
        SettleReceiveQueue(kHandle, &lateBytes);
        break;
    }
    case 2:
        ReceiveQueueEmptied(kHandle, "hipfifo");
        break;
    default:
        WriteRegAscii(kHandle, fuzz::Word16(), fuzz::Word16());
        break;
    }
    fakehost::Reset();
    return 0;
}
