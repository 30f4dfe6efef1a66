// The acquisitions' shared host-side rules; see acquisition.h.
#include "acquisition.h"

#include <cstring>

#include "host.h"

bool EntryCountInRange(int64_t count, uint32_t maxEntries)
{
    // Every uint32_t fits in int64_t, so the cast loses nothing. With maxEntries 4096, a count of
    // 4294967297 is refused, although its low 32 bits are 1.
    return count >= 0 && count <= static_cast<int64_t>(maxEntries);
}

bool EntryCountAccepted(const char *command, int64_t count, uint32_t maxEntries,
                        const char *limitText)
{
    if (EntryCountInRange(count, maxEntries)) {
        return true;
    }
    // A refused count is either negative or above maxEntries, so the else branch only ever reports
    // counts that are too large.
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
        // Widened before multiplying: in 32 bits, i = 2^30 times 4 would wrap to word 0.
        const uint16_t *entry = entryWords + static_cast<uint64_t>(i) * 4;
        rows[0][i] = entry[0];
        rows[1][i] = entry[1];
        rows[2][i] = entry[2];
        rows[3][i] = entry[3];
    }
}

void SpreadEntriesFromLastRow(double *rows[4], uint32_t entryCount)
{
    static_assert(sizeof(double) == 4 * sizeof(uint16_t), "an entry fills one double");
    // The row is viewed as bytes and copied with memcpy because reading double storage through a
    // uint16_t pointer would break the aliasing rules. Entry 2, for example, is bytes 16 to 23,
    // exactly rows[3][2].
    const unsigned char *entries = reinterpret_cast<const unsigned char *>(rows[3]);
    for (uint32_t i = 0; i < entryCount; ++i) {
        // Copied out first: the store to rows[3][i] below overwrites this very entry.
        uint16_t entry[4];
        std::memcpy(entry, entries + static_cast<size_t>(i) * sizeof entry, sizeof entry);
        rows[0][i] = entry[0];
        rows[1][i] = entry[1];
        rows[2][i] = entry[2];
        rows[3][i] = entry[3];
    }
}
