// The device model: registers, the acquisition that fills the FIFO over real time, the running
// FIFO checksum, the waveform patterns documented in device_model.h and the tables that copy them.
#include "device_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace simbench {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// A small integer hash (splitmix64 finaliser) for the deterministic noise.
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A value in [-amplitude, amplitude].
int Noise(uint64_t seed, uint64_t index, uint32_t amplitude)
{
    // With amplitude 15 the span is 31, so the remainder 0..30 shifts down to -15..15. The result
    // depends on seed and index alone, so reading the same word twice gives the same noise.
    if (amplitude == 0)
        return 0;
    uint64_t span = 2ull * amplitude + 1;
    return static_cast<int>(Mix(seed ^ Mix(index)) % span) - static_cast<int>(amplitude);
}

double Shape(unsigned shape, double t)
{
    // The mask lets callers pass channel plus rotation unreduced: channel 3 with rotation 2 is 5,
    // which selects shape 1.
    switch (shape & 3u) {
    case 0:
        return std::sin(kTwoPi * t);
    case 1:
        return 1.0 - 4.0 * std::fabs(t - 0.5);
    case 2:
        return t < 0.5 ? 1.0 : -1.0;
    default:
        return 2.0 * t - 1.0;
    }
}

// The range is tested before the cast because converting an out-of-range double to uint16_t is
// undefined. The callers pass rounded values plus whole-number noise, so the truncation drops
// nothing.
uint16_t ClampWord(double value)
{
    if (value <= 0)
        return 0;
    if (value >= 65535)
        return 65535;
    return static_cast<uint16_t>(value);
}

double Fraction(double x) { return x - std::floor(x); }

// The value of channel k of pattern entry `index` before noise and clamping.
double PatternClean(uint32_t setup, unsigned k, uint64_t index)
{
    uint64_t entries = 16 + 4 * uint64_t{setup & 0xFFu};
    double period = static_cast<double>(entries);
    double phase = ((setup >> 8) & 0xFFu) / 256.0;
    unsigned rotation = (setup >> 16) & 3u;
    double amplitude = 2048.0 * (1 + ((setup >> 18) & 0xFu));
    // (k + 1) * index / period, reduced in whole numbers first, so that any 64-bit index gives
    // the table's value exactly.
    double cycles = static_cast<double>(((k + 1) * (index % entries)) % entries) / period;
    double t = Fraction(cycles + phase);
    return 32768.0 + std::round(amplitude * Shape(k + rotation, t));
}

// The channel fills the two bits freed by the shift, so each setup and channel pair has its own
// seed.
uint64_t PatternSeed(uint32_t setup, unsigned k) { return (uint64_t{setup} << 2) | k; }

double BlockClean(uint16_t p0, uint16_t p3, uint32_t position)
{
    unsigned shape = p0 & 3u;
    double period = 32.0 + 8.0 * ((p0 >> 2) & 0xFFu);
    // The six bits are two's complement: code 63 becomes -1 and gives an offset of 32512, while
    // code 31 stays positive and gives 40704.
    int offsetCode = (p0 >> 10) & 0x3F;
    if (offsetCode >= 32)
        offsetCode -= 64;
    double offset = 32768.0 + 256.0 * offsetCode;
    double amplitude = 1024.0 * (1 + (p3 & 0x1Fu));
    double phase = ((p3 >> 5) & 0xFFu) / 256.0;
    double t = Fraction(std::fmod(static_cast<double>(position), period) / period + phase);
    return offset + std::round(amplitude * Shape(shape, t));
}

// Pattern seeds fit in 34 bits, so setting bit 40 keeps a block's seed from equalling any of them.
uint64_t BlockSeed(uint16_t p0, uint16_t p3)
{
    return (uint64_t{p0} << 16) | p3 | (uint64_t{1} << 40);
}

uint16_t ClampInt(int64_t value)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535));
}

uint16_t Rotr16(uint16_t value, unsigned by)
{
    by &= 15u;
    return by ? static_cast<uint16_t>((value >> by) | (value << (16 - by))) : value;
}

// A left rotation is done as the complementary right one: 3 left is 13 right. For 0 it passes 16,
// which Rotr16 masks back to 0.
uint16_t Rotl16By(uint16_t value, unsigned by) { return Rotr16(value, 16 - (by & 15u)); }

void PutWord(uint8_t *out, uint16_t word)
{
    out[0] = static_cast<uint8_t>(word & 0xFF);
    out[1] = static_cast<uint8_t>(word >> 8);
}

// Entry `index` of the position pattern as the 64-bit number whose little-endian bytes are the
// entry: the position in words 0-2, its check word in word 3 (the closed form of the frames'
// chain over three words; PatternEntry computes the chain itself).
uint64_t PositionImage(uint64_t index)
{
    uint64_t p = index & (kPositionPeriod - 1);
    uint16_t w0 = static_cast<uint16_t>(p), w1 = static_cast<uint16_t>(p >> 16),
             w2 = static_cast<uint16_t>(p >> 32);
    uint16_t check = static_cast<uint16_t>(0xFFFF ^ Rotl16By(w0, 2) ^ Rotl16(w1) ^ w2);
    return p | (uint64_t{check} << 48);
}

}  // namespace

// The result can seed a further call, which continues the chain as if both runs were one. An empty
// run returns the seed unchanged.
uint16_t CheckWord(uint16_t seed, const uint16_t *words, size_t count)
{
    uint16_t h = seed;
    for (size_t i = 0; i < count; ++i)
        h = static_cast<uint16_t>(Rotl16(h) ^ words[i]);
    return h;
}

// The four words are folded first, so their order within an entry does not affect the sum, while
// the order of the entries does.
uint16_t FifoChecksumStep(uint16_t h, const FifoEntry &entry)
{
    uint16_t x = static_cast<uint16_t>(entry.w[0] ^ entry.w[1] ^ entry.w[2] ^ entry.w[3]);
    return static_cast<uint16_t>(Rotl16(h) ^ x);
}

uint16_t FifoChecksum(uint16_t seed, const FifoEntry *entries, size_t count)
{
    uint16_t h = seed;
    for (size_t i = 0; i < count; ++i)
        h = FifoChecksumStep(h, entries[i]);
    return h;
}

FifoEntry PatternEntry(uint32_t setup, uint64_t index)
{
    FifoEntry entry{};
    if (setup & kPositionPatternBit) {
        uint64_t p = index % kPositionPeriod;
        for (unsigned k = 0; k < 3; ++k)
            entry.w[k] = static_cast<uint16_t>(p >> (16 * k));
        entry.w[3] = CheckWord(0xFFFF, entry.w, 3);
        return entry;
    }
    uint32_t noise = (setup >> 22) & 0xFu;
    for (unsigned k = 0; k < 4; ++k) {
        double value = PatternClean(setup, k, index);
        value += Noise(PatternSeed(setup, k), index, noise);
        entry.w[k] = ClampWord(value);
    }
    return entry;
}

uint16_t BlockSample(uint16_t p0, uint16_t p3, uint32_t position)
{
    uint32_t noise = (p3 >> 13) & 7u;
    double value = BlockClean(p0, p3, position);
    value += Noise(BlockSeed(p0, p3), position, noise);
    return ClampWord(value);
}

// ---- WaveTable ----

void WaveTable::Pattern(uint32_t setup)
{
    if (IsPattern(setup))
        return;
    built_ = true;
    block_ = false;
    setup_ = setup;
    position_ = (setup & kPositionPatternBit) != 0;
    if (position_)
        return;
    uint32_t entries = 16 + 4 * (setup & 0xFFu);
    // Every channel repeats after `entries` entries (k + 1 whole cycles), noise aside.
    for (uint32_t i = 0; i < entries; ++i)
        for (unsigned k = 0; k < 4; ++k) {
            double value = PatternClean(setup, k, i);
            clean_[4 * i + k] = static_cast<int32_t>(value);
            words_[4 * i + k] = ClampWord(value);
        }
    period_ = 4 * entries;
    noise_ = (setup >> 22) & 0xFu;
}

void WaveTable::Block(uint16_t p0, uint16_t p3)
{
    if (IsBlock(p0, p3))
        return;
    uint32_t samples = 32 + 8 * ((p0 >> 2) & 0xFFu);
    for (uint32_t x = 0; x < samples; ++x) {
        double value = BlockClean(p0, p3, x);
        clean_[x] = static_cast<int32_t>(value);
        words_[x] = ClampWord(value);
    }
    built_ = true;
    block_ = true;
    position_ = false;
    p0_ = p0;
    p3_ = p3;
    period_ = samples;
    noise_ = (p3 >> 13) & 7u;
    blockSeed_ = BlockSeed(p0, p3);
}

// `word` is the absolute number in the sequence and `at` its slot in the table. Noise is hashed
// from the absolute number, so it does not repeat with the waveform. For patterns the low two bits
// of `word` are the channel and the rest the entry.
uint16_t WaveTable::Noisy(uint64_t word, uint32_t at) const
{
    int noise =
        block_ ? Noise(blockSeed_, static_cast<uint32_t>(word), noise_)
               : Noise(PatternSeed(setup_, static_cast<unsigned>(word & 3)), word >> 2, noise_);
    return ClampInt(int64_t{clean_[at]} + noise);
}

void WaveTable::PositionWords(uint64_t first, size_t count, uint8_t *out) const
{
    uint8_t entry[8];
    size_t done = 0;
    // A run that starts or ends inside an entry takes those words from a whole one.
    while (done < count && ((first + done) & 3) != 0) {
        uint64_t image = PositionImage((first + done) / 4);
        std::memcpy(entry, &image, 8);
        std::memcpy(out + 2 * done, entry + 2 * ((first + done) & 3), 2);
        ++done;
    }
    uint64_t index = (first + done) / 4;
    size_t whole = (count - done) / 4;
    uint8_t *at = out + 2 * done;
    // In runs of up to 65,536 entries words 1 and 2 stay the same, and so does their part of the
    // check word: only word 0 and its part change from one entry to the next.
    for (size_t e = 0; e < whole;) {
        uint64_t p = (index + e) & (kPositionPeriod - 1);
        size_t run = static_cast<size_t>(std::min<uint64_t>(whole - e, 65536 - (p & 0xFFFF)));
        uint64_t high = p & ~uint64_t{0xFFFF};
        uint16_t w1 = static_cast<uint16_t>(p >> 16), w2 = static_cast<uint16_t>(p >> 32);
        uint32_t fixedCheck = 0xFFFFu ^ Rotl16(w1) ^ w2;
        uint32_t w0 = static_cast<uint32_t>(p & 0xFFFF);
        uint8_t *to = at + 8 * e;
        for (size_t r = 0; r < run; ++r, ++w0) {
            uint32_t check = fixedCheck ^ (((w0 << 2) | (w0 >> 14)) & 0xFFFFu);
            uint64_t image = high | w0 | (uint64_t{check} << 48);
            // Host order is the wire's little-endian order here, as for the tables.
            std::memcpy(to + 8 * r, &image, 8);
        }
        e += run;
    }
    done += 4 * whole;
    if (done < count) {
        uint64_t image = PositionImage(index + whole);
        std::memcpy(entry, &image, 8);
        std::memcpy(out + 2 * done, entry, 2 * (count - done));
    }
}

void WaveTable::Words(uint64_t first, size_t count, uint8_t *out) const
{
    if (position_) {
        PositionWords(first, count, out);
        return;
    }
    if (block_) {
        // Positions wrap at 2^32, where the period need not divide them: index per position.
        for (size_t w = 0; w < count; ++w) {
            uint32_t position = static_cast<uint32_t>(first + w);
            uint32_t at = position % period_;
            PutWord(out + 2 * w, noise_ ? Noisy(position, at) : words_[at]);
        }
        return;
    }
    uint32_t at = static_cast<uint32_t>(first % period_);
    size_t done = 0;
    while (done < count) {
        size_t run = std::min<size_t>(count - done, period_ - at);
        if (noise_ == 0) {
            // The table is in host order, which is the wire's little-endian order here.
            std::memcpy(out + 2 * done, words_ + at, 2 * run);
        } else {
            for (size_t w = 0; w < run; ++w)
                PutWord(out + 2 * (done + w),
                        Noisy(first + done + w, at + static_cast<uint32_t>(w)));
        }
        done += run;
        at = 0;
    }
}

void WaveTable::Bytes(uint64_t firstByte, size_t count, uint8_t *out) const
{
    // Without this return, an odd firstByte would still write one byte.
    if (count == 0)
        return;
    uint8_t word[2];
    size_t done = 0;
    // Bytes 5 to 8, for example, are the high byte of word 2, the whole of word 3 and the low byte
    // of word 4.
    if (firstByte & 1) {
        Words(firstByte / 2, 1, word);
        out[done++] = word[1];
    }
    size_t whole = (count - done) / 2;
    Words((firstByte + done) / 2, whole, out + done);
    done += 2 * whole;
    if (done < count) {
        Words((firstByte + done) / 2, 1, word);
        out[done] = word[0];
    }
}

// ---- DeviceModel ----

DeviceModel::DeviceModel() : registers_(65536, 0) {}

void DeviceModel::Begin(Source source, uint64_t target, Clock::time_point now,
                        const AcquisitionSettings &settings)
{
    ClearFifo();
    source_ = source;
    blockHeld_ = source == Source::Block;
    start_ = now;
    rateBase_ = 0;
    fillRate_ = settings.fillRate;
    if (settings.levelCap >= 0)
        target = std::min<uint64_t>(target, settings.levelCap);
    target_ = target;
    levelCap_ = settings.levelCap;
    if (source == Source::Pattern)
        table_.Pattern(armedSetup_);
    if (source == Source::Block)
        table_.Block(block_[0], block_[3]);
    Advance(now);
}

void DeviceModel::Advance(Clock::time_point now)
{
    if (!Running())
        return;
    // A read posted on the pipe takes entries as they are made: the FIFO holds what is beyond it.
    uint64_t room = uint64_t{kFifoCapacity} + readRoom_;
    uint64_t due = target_;
    if (std::isfinite(fillRate_)) {
        // In whole nanoseconds, so that a time of exactly k entries gives k.
        double elapsedNs = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count());
        double count = std::floor(rateBase_ + elapsedNs * fillRate_ / 1e9);
        if (count < static_cast<double>(target_))
            due = count <= 0 ? 0 : static_cast<uint64_t>(count);
    } else if (target_ - head_ > room) {
        // Made as fast as they are taken: an endless acquisition keeps the FIFO full.
        due = endless_ ? head_ + room : target_;
    }
    if (due <= produced_)
        return;
    if (due - head_ > room) {
        // A full FIFO ends the acquisition: the entries due beyond it are lost.
        produced_ = head_ + room;
        target_ = produced_;
        overflowed_ = true;
        return;
    }
    produced_ = due;
}

// Entry numbers count from the start of the acquisition, not from the FIFO head. For a block
// starting at position 100, entry 2 covers positions 108 to 111.
void DeviceModel::EntryBytes(uint64_t first, size_t count, uint8_t *out) const
{
    if (source_ == Source::Pattern) {
        table_.Words(4 * first, 4 * count, out);
    } else {
        // Four samples of the window per entry, from its first position on.
        table_.Words(uint64_t{block_[1]} + 4 * first, 4 * count, out);
    }
}

uint16_t DeviceModel::PeekRegister(uint16_t address, Clock::time_point now)
{
    Advance(now);
    // A pinned status skips the computation and returns the stored value like an ordinary
    // register.
    if (address != kRegisterStatus || statusPinned_)
        return registers_[address];
    uint16_t status = kStatusIdentity;
    if (Running())
        status |= kStatusFilling;
    // With a read posted, more than kFifoCapacity entries can be waiting, hence the comparison
    // with >=.
    if (produced_ - head_ >= kFifoCapacity)
        status |= kStatusFull;
    if (blockHeld_)
        status |= kStatusBlock;
    if (overflowed_)
        status |= kStatusOverflow;
    return status;
}

uint16_t DeviceModel::ReadRegister(uint16_t address, Clock::time_point now)
{
    return PeekRegister(address, now);
}

void DeviceModel::PokeRegister(uint16_t address, uint16_t value)
{
    // The value goes straight into storage, so poking the start code into the start register arms
    // nothing.
    registers_[address] = value;
    if (address == kRegisterStatus)
        statusPinned_ = true;
}

bool DeviceModel::WriteRegister(uint16_t address, uint16_t value, Clock::time_point now,
                                const AcquisitionSettings &settings)
{
    if (address == kRegisterStatus)
        return false;
    registers_[address] = value;
    if (address != kRegisterStart || value != kStartCode)
        return false;
    // The set-up is latched here, so later writes to its registers wait for the next start code.
    // Low 0x0010 with high 0x0004 gives 0x00040010: a period of 80 entries and an amplitude of
    // 4096.
    armedSetup_ = registers_[kRegisterSetupLow] | (uint32_t{registers_[kRegisterSetupHigh]} << 16);
    armedCount_ = registers_[kRegisterEntryCount];
    Begin(Source::Pattern,
          (armedCount_ == 0 ? kFifoCapacity : armedCount_) + uint64_t{settings.extraEntries}, now,
          settings);
    return true;
}

void DeviceModel::StartBlock(uint16_t p0, uint16_t first, uint16_t last, uint16_t p3,
                             Clock::time_point now, const AcquisitionSettings &settings)
{
    block_[0] = p0;
    block_[1] = first;
    block_[2] = last;
    block_[3] = p3;
    // The test keeps the unsigned subtraction from wrapping when last < first. Such a request
    // still counts as a held block, with only the extra entries in it.
    uint64_t samples = last >= first ? uint64_t{last} - first + 1 : 0;
    // The division drops an incomplete entry: a window of 0 to 9 has 10 samples and gives 2
    // entries.
    Begin(Source::Block, samples / 4 + settings.extraEntries, now, settings);
}

void DeviceModel::Stream(Clock::time_point now)
{
    Advance(now);
    // An overflow has already ended the acquisition, so a stream request does not revive it. One
    // that merely reached its count is resumed, and its entries are still timed from start_.
    if (source_ == Source::None || overflowed_)
        return;
    endless_ = true;
    target_ = levelCap_ >= 0 ? std::max<uint64_t>(produced_, levelCap_)
                             : std::numeric_limits<uint64_t>::max();
}

void DeviceModel::SetFillRate(double fillRate, Clock::time_point now)
{
    // What the old rate made by now stays made (a full FIFO may end the acquisition here).
    Advance(now);
    if (Running() && std::isfinite(fillRate_)) {
        double elapsedNs = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count());
        rateBase_ =
            std::max(rateBase_ + elapsedNs * fillRate_ / 1e9, static_cast<double>(produced_));
    } else {
        // At Inf every entry due is made: the count goes on from those.
        rateBase_ = static_cast<double>(produced_);
    }
    start_ = now;
    fillRate_ = fillRate;
}

void DeviceModel::PostRead(uint64_t entries, Clock::time_point now)
{
    // Entries due before the read was posted (or its room changed) count against the FIFO alone.
    Advance(now);
    readRoom_ = entries;
}

bool DeviceModel::Overflowed(Clock::time_point now)
{
    Advance(now);
    return overflowed_;
}

uint32_t DeviceModel::Level(Clock::time_point now)
{
    Advance(now);
    // The count can exceed the capacity by up to readRoom_ while a read is posted, so the reported
    // level is capped.
    return static_cast<uint32_t>(std::min<uint64_t>(produced_ - head_, kFifoCapacity));
}

uint16_t DeviceModel::Checksum(Clock::time_point now)
{
    Advance(now);
    // Taking entries moves head_, so the sum restarts there and covers all entries held. If
    // entries were only added, just the new ones are folded in.
    if (sumHead_ != head_ || sumEnd_ < head_ || sumEnd_ > produced_) {
        sumHead_ = sumEnd_ = head_;
        sumRotated_ = 0;
    }
    // h over entries a .. b - 1 from 0xFFFF is 0xFFFF ^ rotl^(b - 1 - j)(x_j) summed, and the
    // rotation of 0xFFFF itself is 0xFFFF: keep x_j rotated right by j, rotate the sum by b - 1.
    uint8_t bytes[512 * 8];
    while (sumEnd_ < produced_) {
        size_t count = static_cast<size_t>(std::min<uint64_t>(produced_ - sumEnd_, 512));
        EntryBytes(sumEnd_, count, bytes);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t *e = bytes + 8 * i;
            uint16_t x = static_cast<uint16_t>((e[0] ^ e[2] ^ e[4] ^ e[6]) |
                                               ((e[1] ^ e[3] ^ e[5] ^ e[7]) << 8));
            // For entries 0 and 1 both folding to 0x0001, the sum is 0x0001 ^ 0x8000 = 0x8001.
            // Rotated left by 1 it is 0x0003, and 0xFFFF ^ 0x0003 = 0xFFFC, the same as
            // FifoChecksum from 0xFFFF.
            sumRotated_ ^= Rotr16(x, static_cast<unsigned>((sumEnd_ + i) & 15u));
        }
        sumEnd_ += count;
    }
    if (sumEnd_ == sumHead_)
        return 0xFFFF;
    return static_cast<uint16_t>(0xFFFF ^
                                 Rotl16By(sumRotated_, static_cast<unsigned>((sumEnd_ - 1) & 15u)));
}

bool DeviceModel::Filling(Clock::time_point now)
{
    Advance(now);
    return Running();
}

// Both `max` and the result count entries, so `out` needs room for 8 * max bytes.
size_t DeviceModel::TakeBytes(uint8_t *out, size_t max, Clock::time_point now)
{
    Advance(now);
    size_t n = static_cast<size_t>(std::min<uint64_t>(max, produced_ - head_));
    if (out && n)
        EntryBytes(head_, n, out);
    head_ += n;
    // The posted read shrinks by what it took. While it covers the n entries, head_ plus the room
    // stays the same, so taking them does not raise the overflow limit.
    readRoom_ -= std::min<uint64_t>(readRoom_, n);
    return n;
}

bool DeviceModel::WhenLevel(uint32_t level, Clock::time_point *when)
{
    uint64_t held = produced_ - head_;
    if (held >= level) {
        *when = Clock::time_point::min();
        return true;
    }
    if (!Running())
        return false;
    if (level > uint64_t{kFifoCapacity} + readRoom_)
        return false;
    uint64_t last = head_ + level;  // entries made in all once the level is reached
    if (last > target_)
        return false;
    if (!std::isfinite(fillRate_)) {
        *when = start_;
        return true;
    }
    if (fillRate_ <= 0)
        return false;  // paused: nothing comes until the rate changes
    double seconds = std::max(0.0, static_cast<double>(last) - rateBase_) / fillRate_;
    *when = start_ +
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)) +
            std::chrono::microseconds(1);
    return true;
}

// Ends any acquisition as well as emptying the FIFO. Registers, the armed set-up and the table are
// left alone, so the next start can reuse the table.
void DeviceModel::ClearFifo()
{
    source_ = Source::None;
    head_ = produced_ = target_ = 0;
    readRoom_ = 0;
    overflowed_ = false;
    endless_ = false;
    blockHeld_ = false;
    sumHead_ = sumEnd_ = 0;
    sumRotated_ = 0;
}

}  // namespace simbench
