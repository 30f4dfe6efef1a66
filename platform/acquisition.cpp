// The acquisitions' shared host-side rules; see acquisition.h.
#include "acquisition.h"

#include "device_registers.h"
#include "host.h"

namespace {

// What a set-up write carries: a part of the command's inputs, or the start code.
enum SetupContent { kSetupLowHalf, kSetupHighHalf, kSetupEntryCount, kSetupStartCode };

struct SetupWrite {
    uint16_t address;
    SetupContent content;
};

constexpr SetupWrite kFullSetupWrites[] = {{kRegisterSetupLow, kSetupLowHalf},
                                           {kRegisterSetupHigh, kSetupHighHalf},
                                           {kRegisterEntryCount, kSetupEntryCount},
                                           {kRegisterStart, kSetupStartCode}};
constexpr SetupWrite kShortSetupWrites[] = {{kRegisterSetupHigh, kSetupHighHalf},
                                            {kRegisterSetupLow, kSetupLowHalf},
                                            {kRegisterStart, kSetupStartCode}};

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

bool EntryCountInRange(int64_t count, uint32_t maxEntries)
{
    return count >= 0 && count <= static_cast<int64_t>(maxEntries);
}

bool EntryCountAccepted(const char *command, int64_t count, uint32_t maxEntries,
                        const char *limitText)
{
    if (EntryCountInRange(count, maxEntries)) {
        return true;
    }
    if (count < 0) {
        mexPrintf("   ---- %s: the entry count %lld is negative! ----\n", command,
                  static_cast<long long>(count));
    } else {
        mexPrintf("   ---- %s: %lld entries requested, %s %u! ----\n", command,
                  static_cast<long long>(count), limitText, maxEntries);
    }
    return false;
}

void SpreadEntries(const uint16_t *entryWords, uint32_t entryCount, double *rows[4])
{
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint16_t *entry = entryWords + static_cast<uint64_t>(i) * kWordsPerEntry;
        rows[0][i] = entry[0];
        rows[1][i] = entry[1];
        rows[2][i] = entry[2];
        rows[3][i] = entry[3];
    }
}

uint32_t WriteSetupRegisters(void *handle, RegisterWrite writeRegister, SetupOrder order,
                             uint32_t setupValue, uint16_t entryCount)
{
    const SetupWrite *writes = order == kSetupShort ? kShortSetupWrites : kFullSetupWrites;
    const uint32_t writeCount = order == kSetupShort ? sizeof kShortSetupWrites / sizeof *writes
                                                     : sizeof kFullSetupWrites / sizeof *writes;
    uint32_t ftStatus = 0;
    for (uint32_t k = 0; k < writeCount && ftStatus == 0; ++k) {
        ftStatus = writeRegister(handle, writes[k].address,
                                 SetupData(writes[k].content, setupValue, entryCount));
    }
    return ftStatus;
}
