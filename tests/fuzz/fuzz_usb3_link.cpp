// Fuzzes the USB 3 link over the scripted driver answering from fuzzer input: register answers and
// acknowledgements (ReadUSB in both forms, WriteUSB), the level wait, FIFO blocks (ReadFifo) and
// streams (ReadStream), with any status, any byte count reported and any bytes. Beyond what the
// sanitizers catch, each operation's promises are checked: failed reads report data and level 0,
// counts never exceed what was asked, the FIFO checksum covers exactly the whole entries that
// arrived.
#include <cstdlib>
#include <vector>

#include "fake_host.h"
#include "fuzz_drivers.h"
#include "fuzz_input.h"
#include "host_interrupt.h"
#include "usb3_link.h"

namespace {

FT_HANDLE const kHandle = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(0x7F3A00001000u));

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void FuzzReadUsb()
{
    uint16_t address = fuzz::Word16();
    ReadUsbForm form = fuzz::Byte() & 1 ? kReadSettling : kReadImmediate;
    uint32_t dataWord = 0x12345678;
    uint32_t levelWord = 0x12345678;
    uint16_t checksum = 0xA5A5;
    uint32_t status = ReadUSB(kHandle, address, &dataWord, &levelWord, &checksum, form);
    if (status != 0) {
        Require(dataWord == 0 && levelWord == 0 && checksum == 0xA5A5);
    } else {
        Require(dataWord <= 0xFFFF && levelWord <= 0xFFFF);
    }
}

void FuzzReadFifo()
{
    uint32_t entryCount = fuzz::Word16() % 700;
    std::vector<uint16_t> words(static_cast<size_t>(entryCount) * kWordsPerEntry + 1, 0);
    uint16_t checksum = 0;
    uint32_t bytesRead = 0xFFFFFFFF;
    ReadFifo(kHandle, entryCount, words.data(), &checksum, &bytesRead);
    Require(bytesRead <= entryCount * kEntryBytes);
    Require(checksum == ComputeFifoChecksum(kCheckSeed, words.data(), bytesRead / kEntryBytes));
}

void FuzzReadStream()
{
    uint32_t entryCount = fuzz::Word16() % 700;
    std::vector<uint16_t> words(static_cast<size_t>(entryCount) * kWordsPerEntry + 1, 0);
    StreamOutcome outcome{0xFFFFFFFF, true};
    uint32_t status = ReadStream(kHandle, entryCount, words.data(), fuzz::Byte(), &outcome);
    Require(outcome.bytesRead <= entryCount * kEntryBytes);
    if (outcome.bufferKept) {
        Require(status == kStatusStreamTimeout || status == kStatusInterrupted);
    }
}

void FuzzLevelWait()
{
    uint32_t entryCount = fuzz::Word16();
    uint32_t levelWord = 0;
    uint16_t checksum = 0;
    uint32_t status =
        WaitForFifoLevel(kHandle, entryCount, fuzz::Byte() % 64 + 1, &levelWord, &checksum);
    if (status != 0 && status != kStatusInterrupted) {
        Require(levelWord == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::StartRun(data, size, fuzz::D3xxStep, 240);
    switch (fuzz::Byte() % 5) {
    case 0:
        FuzzReadUsb();
        break;
    case 1:
        WriteUSB(kHandle, fuzz::Word16(), fuzz::Word16());
        break;
    case 2:
        FuzzReadFifo();
        break;
    case 3:
        FuzzReadStream();
        break;
    default:
        FuzzLevelWait();
        break;
    }
    fakehost::Reset();
    return 0;
}
