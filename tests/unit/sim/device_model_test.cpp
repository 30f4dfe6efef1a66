// The device model on its own, with the clock handed in: registers, arming by the start code,
// the FIFO filling over time, its level and running checksum, the acquisition settings and the
// block window.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "device_model.h"

namespace simbench {
namespace {

using std::chrono::milliseconds;

// Times handed to the model are t0 plus an offset, or a time the model itself returned, so elapsed
// time is exact and no test has to sleep.
const Clock::time_point t0 = Clock::now();

// A levelCap of -1 means no cap, while 0 is a real cap that keeps the FIFO empty, as the StopCase
// rows show.
AcquisitionSettings Rate(double fillRate, int64_t levelCap = -1, uint32_t extra = 0)
{
    AcquisitionSettings s;
    s.fillRate = fillRate;
    s.levelCap = levelCap;
    s.extraEntries = extra;
    return s;
}

// With an infinite fill rate the whole acquisition is already held at the instant of the start
// write, so tests can look at t0 itself.
const double kAtOnce = std::numeric_limits<double>::infinity();

// The set-up travels as two 16-bit halves: 0x00011170 becomes 0x1170 low and 0x0001 high. The
// start code goes last because it captures the set-up and count as they stand. ASSERT_TRUE needs a
// void function and leaves only this helper on failure, so the calling test goes on.
void Arm(DeviceModel &model, uint32_t setup, uint16_t count, const AcquisitionSettings &settings,
         Clock::time_point at = t0)
{
    model.WriteRegister(kRegisterSetupLow, static_cast<uint16_t>(setup & 0xFFFF), at, settings);
    model.WriteRegister(kRegisterSetupHigh, static_cast<uint16_t>(setup >> 16), at, settings);
    model.WriteRegister(kRegisterEntryCount, count, at, settings);
    // The result is true when the write starts an acquisition; a plain register, or another value
    // at the start register, gives false.
    ASSERT_TRUE(model.WriteRegister(kRegisterStart, kStartCode, at, settings));
}

// The buffer has room for a full FIFO and is then cut to the number delivered. The entries leave
// the model, so a second call at the same instant finds nothing.
std::vector<FifoEntry> TakeAll(DeviceModel &model, Clock::time_point at)
{
    std::vector<FifoEntry> entries(kFifoCapacity);
    entries.resize(model.TakeEntries(entries.data(), entries.size(), at));
    return entries;
}

bool Same(const FifoEntry &a, const FifoEntry &b)
{
    return a.w[0] == b.w[0] && a.w[1] == b.w[1] && a.w[2] == b.w[2] && a.w[3] == b.w[3];
}

TEST(FifoChecksum, WorkedExamples)
{
    FifoEntry entries[2] = {{{1, 2, 3, 4}}, {{0, 0, 0, 0}}};
    // No entries give back the seed unchanged. The other two values fit a left rotation by one bit
    // per entry followed by an XOR with its four words: 0xFFFF stays 0xFFFF when rotated, and
    // 1^2^3^4 = 4 makes 0xFFFB. The all-zero entry then still changes the sum, 0xFFFB to 0xFFF7,
    // so a lost zero entry shows.
    EXPECT_EQ(FifoChecksum(0xFFFF, entries, 0), 0xFFFF);
    EXPECT_EQ(FifoChecksum(0xFFFF, entries, 1), 0xFFFB);
    EXPECT_EQ(FifoChecksum(0xFFFF, entries, 2), 0xFFF7);
}

TEST(CheckWord, FramesOfTheLinkProtocol)
{
    // Read of register 0, write of the start code, the FIFO and stream requests.
    const uint16_t read0[] = {0x0052, 0, 0};
    const uint16_t start[] = {0x0057, 0x0268, 0x997D};
    const uint16_t fifo[] = {0x0046, 0, 0};
    const uint16_t stream[] = {0x0053, 0, 0};
    // Here the numbers fit one rotation per word rather than per entry: 0xFFFF ^ 0x0052 = 0xFFAD,
    // then the two zero words rotate it to 0xFF5B and 0xFEB7.
    EXPECT_EQ(CheckWord(0xFFFF, read0, 3), 0xFEB7);
    EXPECT_EQ(CheckWord(0xFFFF, start, 3), 0x630E);
    EXPECT_EQ(CheckWord(0xFFFF, fifo, 3), 0xFEE7);
    EXPECT_EQ(CheckWord(0xFFFF, stream, 3), 0xFEB3);
}

TEST(DeviceRegisters, HoldWritesAndReportStatusAtZero)
{
    DeviceModel model;
    AcquisitionSettings s = Rate(kAtOnce);
    EXPECT_FALSE(model.WriteRegister(0x1234, 0xBEEF, t0, s));
    EXPECT_EQ(model.ReadRegister(0x1234, t0), 0xBEEF);
    EXPECT_EQ(model.ReadRegister(0x1235, t0), 0);
    // A host write to the status register is dropped; the status says idle.
    model.WriteRegister(kRegisterStatus, 0x1111, t0, s);
    EXPECT_EQ(model.ReadRegister(kRegisterStatus, t0), kStatusIdentity);
    // Another value at the start register is only stored.
    EXPECT_FALSE(model.WriteRegister(kRegisterStart, 0x997C, t0, s));
    // A level of 0 shows that the near miss 0x997C did not start an acquisition.
    EXPECT_EQ(model.Level(t0), 0u);
    // The bench may pin the status word.
    model.PokeRegister(kRegisterStatus, 0x1234);
    // A poked value replaces the computed status, unlike the host write above, which was ignored.
    EXPECT_EQ(model.ReadRegister(kRegisterStatus, t0), 0x1234);
}

TEST(DeviceAcquisition, StartCodeCapturesThePatternOfTheSetup)
{
    DeviceModel model;
    // Both halves of this set-up are non-zero and differ, so a lost or swapped half would show in
    // ArmedSetup.
    Arm(model, 0x00011170, 6, Rate(kAtOnce));
    EXPECT_EQ(model.ArmedSetup(), 0x00011170u);
    EXPECT_EQ(model.ArmedCount(), 6u);
    ASSERT_EQ(model.Level(t0), 6u);
    std::vector<FifoEntry> held = TakeAll(model, t0);
    ASSERT_EQ(held.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_TRUE(Same(held[i], PatternEntry(0x00011170, i))) << i;
    // A second start code clears what is left and starts over.
    Arm(model, 0x00011170, 3, Rate(kAtOnce));
    // A null destination discards entries. Two of the three remain, so if the next start code did
    // not clear them, four would be held instead of two.
    model.TakeEntries(nullptr, 1, t0);
    Arm(model, 7, 2, Rate(kAtOnce));
    held = TakeAll(model, t0);
    ASSERT_EQ(held.size(), 2u);
    // Entry 0 of the new set-up comes first, so the pattern index restarts as well.
    EXPECT_TRUE(Same(held[0], PatternEntry(7, 0)));
}

TEST(DeviceAcquisition, LevelRisesAtTheFillRate)
{
    DeviceModel model;
    Arm(model, 0, 100, Rate(1000));  // one entry per millisecond
    EXPECT_EQ(model.Level(t0), 0u);
    // At t0 nothing is held yet, but the filling bit is already set; it clears once the count of
    // 100 is reached, and the level then stays there.
    EXPECT_EQ(model.ReadRegister(kRegisterStatus, t0), kStatusIdentity | kStatusFilling);
    EXPECT_EQ(model.Level(t0 + milliseconds(10)), 10u);
    EXPECT_EQ(model.Level(t0 + milliseconds(99)), 99u);
    EXPECT_EQ(model.Level(t0 + milliseconds(100)), 100u);
    EXPECT_EQ(model.Level(t0 + milliseconds(500)), 100u);
    EXPECT_EQ(model.ReadRegister(kRegisterStatus, t0 + milliseconds(500)), kStatusIdentity);
    Clock::time_point when;
    DeviceModel later;
    Arm(later, 0, 100, Rate(1000));
    // The returned time must be neither early nor late: the level at that instant is exactly 50.
    // Level 101 lies beyond the count of 100, is never reached, and gives false.
    ASSERT_TRUE(later.WhenLevel(50, &when));
    EXPECT_EQ(later.Level(when), 50u);
    EXPECT_FALSE(later.WhenLevel(101, &when));
}

// Count 0 runs until the FIFO is full; the cap and the overfill change where it stops.
struct StopCase {
    // The expected level is count plus extra, limited by the FIFO capacity and by levelCap unless
    // that is negative.
    uint16_t count;
    int64_t levelCap;
    uint32_t extra;
    uint32_t level;
};

class DeviceAcquisitionStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(DeviceAcquisitionStop, StopsWhereTheSettingsSay)
{
    StopCase c = GetParam();
    DeviceModel model;
    Arm(model, 0x1234, c.count, Rate(kAtOnce, c.levelCap, c.extra));
    EXPECT_EQ(model.Level(t0 + milliseconds(1)), c.level);
    // Filling must end even where the cap stops the level below the count; otherwise the
    // acquisition would look busy for good.
    EXPECT_FALSE(model.Filling(t0 + milliseconds(1)));
}

// The last row combines both settings: 10 + 2 extra = 12, cut to 11 by the cap.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceAcquisitionStop,
                         ::testing::Values(StopCase{0, -1, 0, kFifoCapacity},
                                           StopCase{65535, -1, 5, kFifoCapacity},
                                           StopCase{10, -1, 3, 13}, StopCase{10, 4, 0, 4},
                                           StopCase{10, 0, 0, 0}, StopCase{10, 10, 0, 10},
                                           StopCase{10, 11, 2, 11}));

TEST(DeviceAcquisition, FullFifoSetsItsStatusBit)
{
    DeviceModel model;
    Arm(model, 0, 0, Rate(kAtOnce));
    // The comparison is exact, so the filling bit must be clear once the FIFO is full.
    EXPECT_EQ(model.ReadRegister(kRegisterStatus, t0), kStatusIdentity | kStatusFull);
}

TEST(DeviceFifo, ChecksumCoversWhatIsHeldInOrder)
{
    DeviceModel model;
    Arm(model, 0x00C5A3F1, 20, Rate(1000));
    // At one entry per millisecond, 12 of the 20 entries are held here, so the checksum is taken
    // in the middle of the filling.
    Clock::time_point at = t0 + milliseconds(12);
    std::vector<FifoEntry> expected;
    for (uint32_t i = 0; i < 12; ++i)
        expected.push_back(PatternEntry(0x00C5A3F1, i));
    EXPECT_EQ(model.Checksum(at), FifoChecksum(0xFFFF, expected.data(), expected.size()));
    // Taking from the head leaves the checksum of the rest, and filling goes on behind it.
    ASSERT_EQ(model.TakeEntries(nullptr, 5, at), 5u);
    expected.erase(expected.begin(), expected.begin() + 5);
    EXPECT_EQ(model.Checksum(at), FifoChecksum(0xFFFF, expected.data(), expected.size()));
    // Eight more milliseconds complete the 20 entries; less the 5 taken, 15 are held.
    at += milliseconds(8);
    for (uint32_t i = 12; i < 20; ++i)
        expected.push_back(PatternEntry(0x00C5A3F1, i));
    EXPECT_EQ(model.Level(at), 15u);
    EXPECT_EQ(model.Checksum(at), FifoChecksum(0xFFFF, expected.data(), expected.size()));
    TakeAll(model, at);
    // An empty FIFO reports the seed.
    EXPECT_EQ(model.Checksum(at), 0xFFFF);
}

// Window sizes around the four-samples-per-entry rule, and a last index below the first.
struct WindowCase {
    // Both indexes are inclusive, so the window has last - first + 1 samples, and a remainder of
    // fewer than four samples makes no entry.
    uint16_t first;
    uint16_t last;
    uint32_t entries;
};

class DeviceBlockWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(DeviceBlockWindow, HoldsTheWindowFourSamplesPerEntry)
{
    WindowCase c = GetParam();
    const uint16_t p0 = 0x0123, p3 = 0x4567;
    DeviceModel model;
    Arm(model, 0, 50, Rate(kAtOnce));  // what was held before is dropped
    model.StartBlock(p0, c.first, c.last, p3, t0, Rate(kAtOnce));
    // Parameter 1 is the second argument of StartBlock, the first sample index.
    EXPECT_EQ(model.BlockParameter(1), c.first);
    std::vector<FifoEntry> held = TakeAll(model, t0);
    ASSERT_EQ(held.size(), c.entries);
    // Samples run on through the words of each entry: with first = 100, word 3 of entry 7 is
    // sample 100 + 28 + 3 = 131.
    for (uint32_t e = 0; e < held.size(); ++e)
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(held[e].w[k], BlockSample(p0, p3, c.first + 4 * e + k)) << e << "," << k;
}

// The window 0 to 6 has 7 samples and gives one entry, leaving three samples out. The last row
// reaches index 65535, where a 16-bit sample count or index could wrap.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceBlockWindow,
                         ::testing::Values(WindowCase{0, 2, 0}, WindowCase{0, 3, 1},
                                           WindowCase{0, 6, 1}, WindowCase{0, 7, 2},
                                           WindowCase{100, 131, 8}, WindowCase{0, 2047, 512},
                                           WindowCase{9, 8, 0}, WindowCase{65532, 65535, 1}));

TEST(DeviceBlockWindow, ExtraEntriesContinueTheTraceAndTheCapHolds)
{
    DeviceModel model;
    // Samples 100 to 107 make two entries; the extra one carries on past the last index with 108
    // to 111.
    model.StartBlock(1, 100, 107, 2, t0, Rate(kAtOnce, -1, 1));
    std::vector<FifoEntry> held = TakeAll(model, t0);
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[2].w[0], BlockSample(1, 2, 108));
    EXPECT_EQ(held[2].w[3], BlockSample(1, 2, 111));
    // The window would give 2048 / 4 = 512 entries, so it is the cap that stops it at 100.
    model.StartBlock(1, 0, 2047, 2, t0, Rate(kAtOnce, 100));
    EXPECT_EQ(model.Level(t0), 100u);
    EXPECT_EQ(model.ReadRegister(kRegisterStatus, t0) & kStatusBlock, kStatusBlock);
}

TEST(DevicePatterns, FourDistinctChannelsAndFullScaleSquare)
{
    // Channels differ from each other, and set-ups differ from each other.
    std::vector<uint16_t> rows[4];
    // Whole rows of 64 samples are compared, since two channels may well agree at a single index.
    for (uint32_t i = 0; i < 64; ++i) {
        FifoEntry e = PatternEntry(0, i);
        for (int k = 0; k < 4; ++k)
            rows[k].push_back(e.w[k]);
    }
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_NE(rows[a], rows[b]) << a << " vs " << b;
    EXPECT_NE(PatternEntry(0x10, 3).w[0], PatternEntry(0x11, 3).w[0]);
    // Shape square on channel 0 (rotation 2), full amplitude, no noise: exactly 0 and 65535.
    const uint32_t square = (2u << 16) | (15u << 18);
    // Both levels must appear within the 16 samples; a constant output would pass the check inside
    // the loop.
    bool high = false, low = false;
    for (uint32_t i = 0; i < 16; ++i) {
        uint16_t w = PatternEntry(square, i).w[0];
        EXPECT_TRUE(w == 0 || w == 65535) << i << ": " << w;
        high = high || w == 65535;
        low = low || w == 0;
    }
    EXPECT_TRUE(high && low);
}

TEST(DevicePatterns, NoiseStaysWithinItsAmplitude)
{
    // Ramp on channel 0 with 15 LSB of noise against the same ramp without noise.
    const uint32_t clean = (3u << 16) | (3u << 18);
    // The two set-ups differ only in the field at bit 22, so any difference between the outputs
    // comes from the noise.
    const uint32_t noisy = clean | (15u << 22);
    bool differs = false;
    for (uint32_t i = 0; i < 200; ++i) {
        // The 16-bit words are promoted to int, so a negative difference stays negative instead of
        // wrapping.
        int d = PatternEntry(noisy, i).w[0] - PatternEntry(clean, i).w[0];
        EXPECT_LE(std::abs(d), 15) << i;
        differs = differs || d != 0;
    }
    // Without this, a model that adds no noise at all would pass the amplitude check.
    EXPECT_TRUE(differs);
}

// The position pattern, value by value: worked examples, the places where a position word
// carries into the next (2^16, 2^32) and where the positions wrap (2^48).
TEST(DevicePatterns, PositionPatternSaysWhereEachEntryStands)
{
    const uint32_t positions = kPositionPatternBit;
    struct Example {
        uint64_t index;
        FifoEntry entry;
    };
    const Example examples[] = {
        {0, {{0, 0, 0, 0xFFFF}}},
        {1, {{1, 0, 0, 0xFFFB}}},
        {65535, {{0xFFFF, 0, 0, 0x0000}}},
        {65536, {{0, 1, 0, 0xFFFD}}},
        {0xFFFFFFFFull, {{0xFFFF, 0xFFFF, 0, 0xFFFF}}},
        {0x100000000ull, {{0, 0, 1, 0xFFFE}}},
        {0x123456789ABCull, {{0x9ABC, 0x5678, 0x1234, 0x2BC9}}},
        {kPositionPeriod - 1, {{0xFFFF, 0xFFFF, 0xFFFF, 0x0000}}},
        {kPositionPeriod, {{0, 0, 0, 0xFFFF}}},
        {kPositionPeriod + 65536, {{0, 1, 0, 0xFFFD}}},
    };
    for (const Example &e : examples) {
        EXPECT_TRUE(Same(PatternEntry(positions, e.index), e.entry)) << e.index;
        // The other set-up bits do not matter.
        EXPECT_TRUE(Same(PatternEntry(0xFFFFFFFFu, e.index), e.entry)) << e.index;
    }
}

// What the device sends (the table's words, for runs that start and end anywhere, inside an
// entry too) against the reference, for the position pattern and for waveforms with noise
// beyond entry 2^32, where a 32-bit entry number would wrap.
TEST(DevicePatterns, TableWordsMatchTheReferenceAtAnyPosition)
{
    const uint32_t setups[] = {kPositionPatternBit, 0x00011170u | (15u << 22), 0x3C0000u};
    const uint64_t starts[] = {0, 65530, 0xFFFFFFF0ull, uint64_t{1} << 40, kPositionPeriod - 3};
    for (uint32_t setup : setups) {
        WaveTable table;
        table.Pattern(setup);
        for (uint64_t start : starts)
            for (unsigned offset = 0; offset < 4; ++offset) {
                const size_t words = 4 * 9 + 2;
                uint8_t bytes[2 * words];
                uint64_t firstWord = 4 * start + offset;
                table.Words(firstWord, words, bytes);
                for (size_t w = 0; w < words; ++w) {
                    uint64_t word = firstWord + w;
                    uint16_t expected = PatternEntry(setup, word / 4).w[word % 4];
                    uint16_t got = static_cast<uint16_t>(bytes[2 * w] | (bytes[2 * w + 1] << 8));
                    ASSERT_EQ(got, expected) << setup << " at word " << word;
                }
            }
    }
}

// The fill rate changes while the acquisition runs: what is due stays made, the part of an
// entry under way is kept, 0 pauses (the FIFO cannot overflow then), and the level wait follows.
TEST(DeviceAcquisition, FillRateChangesWhileItRuns)
{
    DeviceModel model;
    Arm(model, 0, 0, Rate(1000));  // free-running: it ends when the FIFO overflows
    model.Stream(t0);
    EXPECT_EQ(model.Level(t0 + milliseconds(10)), 10u);
    model.SetFillRate(0, t0 + std::chrono::microseconds(10500));
    EXPECT_EQ(model.Level(t0 + std::chrono::hours(1)), 10u);
    Clock::time_point when;
    EXPECT_FALSE(model.WhenLevel(11, &when));
    EXPECT_FALSE(model.Overflowed(t0 + std::chrono::hours(1)));
    // Resumed at 2000 a second, the half entry under way at the pause is finished after 0.25 ms.
    Clock::time_point resumed = t0 + std::chrono::hours(1);
    model.SetFillRate(2000, resumed);
    EXPECT_EQ(model.Level(resumed + std::chrono::microseconds(249)), 10u);
    EXPECT_EQ(model.Level(resumed + std::chrono::microseconds(250)), 11u);
    ASSERT_TRUE(model.WhenLevel(21, &when));
    EXPECT_EQ(model.Level(when - std::chrono::microseconds(2)), 20u);
    EXPECT_EQ(model.Level(when), 21u);
    // Faster, with 22.5 entries made: the FIFO overflows once a 65536th entry is due, 65513.5
    // entries' time after the change.
    Clock::time_point faster = resumed + milliseconds(6);
    model.SetFillRate(1e6, faster);
    EXPECT_FALSE(model.Overflowed(faster + std::chrono::microseconds(65513)));
    EXPECT_EQ(model.Level(faster + std::chrono::microseconds(65513)), kFifoCapacity);
    EXPECT_TRUE(model.Overflowed(faster + std::chrono::microseconds(65514)));
    // Entries made at Inf are the base a finite rate goes on from.
    DeviceModel endless;
    Arm(endless, 0, 0, Rate(kAtOnce));
    endless.Stream(t0);
    ASSERT_EQ(endless.TakeEntries(nullptr, kFifoCapacity, t0), kFifoCapacity);
    EXPECT_EQ(endless.Level(t0), kFifoCapacity);
    endless.SetFillRate(1000, t0 + milliseconds(1));
    ASSERT_EQ(endless.TakeEntries(nullptr, kFifoCapacity, t0 + milliseconds(1)), kFifoCapacity);
    EXPECT_EQ(endless.Level(t0 + milliseconds(6)), 5u);
    std::vector<FifoEntry> held = TakeAll(endless, t0 + milliseconds(6));
    ASSERT_EQ(held.size(), 5u);
    EXPECT_TRUE(Same(held[0], PatternEntry(0, 2 * kFifoCapacity)));
}

}  // namespace
}  // namespace simbench
