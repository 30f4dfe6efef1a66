// The input-made answers both families share, and the start of a run (fuzz_drivers.h).
#include "fuzz_drivers.h"

#include <cstdio>
#include <cstdlib>

#include "fake_host.h"
#include "fake_os.h"
#include "fuzz_input.h"

namespace fuzz {

using scripted::Call;
using scripted::Step;

Step DeviceCount(const Call &call)
{
    uint32_t status = Status();
    uint8_t b = Byte();
    // A few devices, a list a host could still hold, or one so large that no host gives the
    // memory for its records (2^28 and more). Counts between them only make the list commands
    // build millions of host arrays, which tells nothing more and outruns the fuzzer's limits.
    uint32_t count = b < 250 ? b % 6 : b < 253 ? Word16() % 1024 : (Word32() | 0x10000000u);
    return {call.fn.c_str(), status, {}, count};
}

Step DeviceList(const Call &call, size_t recordBytes)
{
    uint32_t status = Status();
    uint32_t room = static_cast<uint32_t>(call.arguments.at(0));
    std::vector<uint8_t> records = Take(room * recordBytes);
    return {call.fn.c_str(), status, records, ReportedCount(room)};
}

Step Opened(const Call &call)
{
    uint32_t status = Status();
    uint64_t handle = Byte() < 32 ? 0 : Word32();
    return {call.fn.c_str(), status, {}, -1, 1, handle};
}

Step Delivered(const Call &call, uint32_t status)
{
    uint32_t wanted = Byte() < 128 ? call.length : Word16() % (call.length + 1);
    std::vector<uint8_t> bytes = Take(wanted);
    uint32_t delivered = static_cast<uint32_t>(bytes.size());
    return {call.fn.c_str(), status, bytes, ReportedCount(delivered)};
}

[[noreturn]] Step Unknown(const Call &call)
{
    std::fprintf(stderr, "fuzz driver: %s is not modelled\n", call.fn.c_str());
    std::abort();
}

void StartRun(const uint8_t *data, size_t size, scripted::StepSource driver, uint8_t interruptFrom)
{
    SetInput(data, size);
    scripted::Reset();
    scripted::KeepLog(false);
    scripted::AnswerFrom(driver);
    fakehost::Reset();
    fakeos::SetInterruptPending(Byte() >= interruptFrom);
}

}  // namespace fuzz
