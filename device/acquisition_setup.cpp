// The acquisitions' set-up writes; see acquisition_setup.h.
#include "acquisition_setup.h"

#include "device_registers.h"

namespace {

// What a set-up write carries: a part of the command's inputs, or the start code.
enum SetupContent { kSetupLowHalf, kSetupHighHalf, kSetupEntryCount, kSetupStartCode };

struct SetupWrite {
    uint16_t address;
    SetupContent content;
};

// Sent from first to last, so the start code must stay at the end, after the values it relies on.
constexpr SetupWrite kFullSetupWrites[] = {{kRegisterSetupLow, kSetupLowHalf},
                                           {kRegisterSetupHigh, kSetupHighHalf},
                                           {kRegisterEntryCount, kSetupEntryCount},
                                           {kRegisterStart, kSetupStartCode}};
// High half goes before low here, and there is no entry count, so the caller's entryCount is
// ignored in this order.
constexpr SetupWrite kShortSetupWrites[] = {{kRegisterSetupHigh, kSetupHighHalf},
                                            {kRegisterSetupLow, kSetupLowHalf},
                                            {kRegisterStart, kSetupStartCode}};

// Splits the 32-bit value by content: 0x00012345 gives 0x2345 as the low half and 0x0001 as the
// high half.
uint16_t SetupData(SetupContent content, uint32_t setupValue, uint16_t entryCount)
{
    switch (content) {
    case kSetupLowHalf:
        return static_cast<uint16_t>(setupValue);
    case kSetupHighHalf:
        return static_cast<uint16_t>(setupValue >> 16);
    case kSetupEntryCount:
        return entryCount;
    case kSetupStartCode:
        break;
    }
    return kStartCode;
}

}  // namespace

uint32_t WriteSetupRegisters(void *handle, RegisterWrite writeRegister, SetupOrder order,
                             uint32_t setupValue, uint16_t entryCount)
{
    const SetupWrite *writes = order == kSetupShort ? kShortSetupWrites : kFullSetupWrites;
    // The pointer no longer knows its array's length, so the same test on order must pick the
    // count: 3 for short, otherwise 4.
    const uint32_t writeCount = order == kSetupShort ? sizeof kShortSetupWrites / sizeof *writes
                                                     : sizeof kFullSetupWrites / sizeof *writes;
    uint32_t ftStatus = 0;
    // A nonzero status ends the loop and is returned, so a failed set-up write keeps the start
    // code from being sent; writes already made are not undone.
    for (uint32_t k = 0; k < writeCount && ftStatus == 0; ++k) {
        ftStatus = writeRegister(handle, writes[k].address,
                                 SetupData(writes[k].content, setupValue, entryCount));
    }
    return ftStatus;
}
