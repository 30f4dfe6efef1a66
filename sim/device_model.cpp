// The device model: registers, the acquisition that fills the FIFO over real time, the running
// FIFO checksum and the waveform patterns documented in device_model.h.
#include "device_model.h"

#include <algorithm>
#include <cmath>

namespace simbench {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// A small integer hash (splitmix64 finaliser) for the deterministic noise.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A value in [-amplitude, amplitude].
int Noise(uint64_t seed, uint64_t index, uint32_t amplitude) {
    if (amplitude == 0) return 0;
    uint64_t span = 2ull * amplitude + 1;
    return static_cast<int>(Mix(seed ^ Mix(index)) % span) - static_cast<int>(amplitude);
}

double Shape(unsigned shape, double t) {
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

uint16_t ClampWord(double value) {
    if (value <= 0) return 0;
    if (value >= 65535) return 65535;
    return static_cast<uint16_t>(value);
}

double Fraction(double x) {
    return x - std::floor(x);
}

}  // namespace

uint16_t CheckWord(uint16_t seed, const uint16_t *words, size_t count) {
    uint16_t h = seed;
    for (size_t i = 0; i < count; ++i) h = static_cast<uint16_t>(Rotl16(h) ^ words[i]);
    return h;
}

uint16_t FifoChecksumStep(uint16_t h, const FifoEntry &entry) {
    uint16_t x = static_cast<uint16_t>(entry.w[0] ^ entry.w[1] ^ entry.w[2] ^ entry.w[3]);
    return static_cast<uint16_t>(Rotl16(h) ^ x);
}

uint16_t FifoChecksum(uint16_t seed, const FifoEntry *entries, size_t count) {
    uint16_t h = seed;
    for (size_t i = 0; i < count; ++i) h = FifoChecksumStep(h, entries[i]);
    return h;
}

FifoEntry PatternEntry(uint32_t setup, uint32_t index) {
    double period = 16.0 + 4.0 * (setup & 0xFFu);
    double phase = ((setup >> 8) & 0xFFu) / 256.0;
    unsigned rotation = (setup >> 16) & 3u;
    double amplitude = 2048.0 * (1 + ((setup >> 18) & 0xFu));
    uint32_t noise = (setup >> 22) & 0xFu;
    FifoEntry entry{};
    for (unsigned k = 0; k < 4; ++k) {
        // (k + 1) * index / period, reduced first so large indices keep their precision.
        double cycles = std::fmod((k + 1.0) * index, period) / period;
        double t = Fraction(cycles + phase);
        double value = 32768.0 + std::round(amplitude * Shape(k + rotation, t));
        value += Noise((uint64_t{setup} << 2) | k, index, noise);
        entry.w[k] = ClampWord(value);
    }
    return entry;
}

uint16_t BlockSample(uint16_t p0, uint16_t p3, uint32_t position) {
    unsigned shape = p0 & 3u;
    double period = 32.0 + 8.0 * ((p0 >> 2) & 0xFFu);
    int offsetCode = (p0 >> 10) & 0x3F;
    if (offsetCode >= 32) offsetCode -= 64;
    double offset = 32768.0 + 256.0 * offsetCode;
    double amplitude = 1024.0 * (1 + (p3 & 0x1Fu));
    double phase = ((p3 >> 5) & 0xFFu) / 256.0;
    uint32_t noise = (p3 >> 13) & 7u;
    double t = Fraction(std::fmod(static_cast<double>(position), period) / period + phase);
    double value = offset + std::round(amplitude * Shape(shape, t));
    value += Noise((uint64_t{p0} << 16) | p3 | (uint64_t{1} << 40), position, noise);
    return ClampWord(value);
}

DeviceModel::DeviceModel() : registers_(65536, 0) {}

void DeviceModel::Begin(Source source, uint64_t target, Clock::time_point now,
                        const AcquisitionSettings &settings) {
    ClearFifo();
    source_ = source;
    blockHeld_ = source == Source::Block;
    start_ = now;
    fillRate_ = settings.fillRate;
    levelCap_ = settings.levelCap;
    target_ = target;
    Advance(now);
}

void DeviceModel::Advance(Clock::time_point now) {
    if (!Running()) return;
    uint64_t due = target_;
    if (std::isfinite(fillRate_)) {
        // In whole nanoseconds, so that a time of exactly k entries gives k.
        double elapsedNs = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count());
        double count = std::floor(elapsedNs * fillRate_ / 1e9);
        if (count < static_cast<double>(target_))
            due = count <= 0 ? 0 : static_cast<uint64_t>(count);
    }
    while (produced_ < due) {
        // A full FIFO (or one held at the cap) ends the acquisition: later entries are lost.
        uint64_t limit = kFifoCapacity;
        if (levelCap_ >= 0) limit = std::min<uint64_t>(limit, static_cast<uint64_t>(levelCap_));
        if (fifo_.size() >= limit) {
            target_ = produced_;
            break;
        }
        FifoEntry entry = Produce(produced_);
        fifo_.push_back(entry);
        checksum_ = FifoChecksumStep(checksum_, entry);
        ++produced_;
    }
}

FifoEntry DeviceModel::Produce(uint64_t index) const {
    if (source_ == Source::Pattern) return PatternEntry(armedSetup_, static_cast<uint32_t>(index));
    FifoEntry entry{};
    uint32_t base = block_[1] + static_cast<uint32_t>(4 * index);
    for (unsigned k = 0; k < 4; ++k) entry.w[k] = BlockSample(block_[0], block_[3], base + k);
    return entry;
}

void DeviceModel::Rechecksum() {
    uint16_t h = 0xFFFF;
    for (const FifoEntry &entry : fifo_) h = FifoChecksumStep(h, entry);
    checksum_ = h;
}

uint16_t DeviceModel::PeekRegister(uint16_t address, Clock::time_point now) {
    Advance(now);
    if (address != kRegisterStatus || statusPinned_) return registers_[address];
    uint16_t status = kStatusIdentity;
    if (Running()) status |= kStatusFilling;
    if (fifo_.size() >= kFifoCapacity) status |= kStatusFull;
    if (blockHeld_) status |= kStatusBlock;
    return status;
}

uint16_t DeviceModel::ReadRegister(uint16_t address, Clock::time_point now) {
    return PeekRegister(address, now);
}

void DeviceModel::PokeRegister(uint16_t address, uint16_t value) {
    registers_[address] = value;
    if (address == kRegisterStatus) statusPinned_ = true;
}

bool DeviceModel::WriteRegister(uint16_t address, uint16_t value, Clock::time_point now,
                                const AcquisitionSettings &settings) {
    if (address == kRegisterStatus) return false;
    registers_[address] = value;
    if (address != kRegisterStart || value != kStartCode) return false;
    armedSetup_ = registers_[kRegisterSetupLow] | (uint32_t{registers_[kRegisterSetupHigh]} << 16);
    armedCount_ = registers_[kRegisterEntryCount];
    Begin(Source::Pattern,
          (armedCount_ == 0 ? kFifoCapacity : armedCount_) + uint64_t{settings.extraEntries}, now,
          settings);
    return true;
}

void DeviceModel::StartBlock(uint16_t p0, uint16_t first, uint16_t last, uint16_t p3,
                             Clock::time_point now, const AcquisitionSettings &settings) {
    block_[0] = p0;
    block_[1] = first;
    block_[2] = last;
    block_[3] = p3;
    uint64_t samples = last >= first ? uint64_t{last} - first + 1 : 0;
    Begin(Source::Block, samples / 4 + settings.extraEntries, now, settings);
}

uint32_t DeviceModel::Level(Clock::time_point now) {
    Advance(now);
    return static_cast<uint32_t>(fifo_.size());
}

uint16_t DeviceModel::Checksum(Clock::time_point now) {
    Advance(now);
    return checksum_;
}

bool DeviceModel::Filling(Clock::time_point now) {
    Advance(now);
    return Running();
}

size_t DeviceModel::TakeEntries(FifoEntry *out, size_t max, Clock::time_point now) {
    Advance(now);
    size_t n = std::min(max, fifo_.size());
    if (out) std::copy(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(n), out);
    fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(n));
    if (n) Rechecksum();
    return n;
}

bool DeviceModel::WhenLevel(uint32_t level, Clock::time_point *when) {
    if (fifo_.size() >= level) {
        *when = Clock::time_point::min();
        return true;
    }
    if (!Running()) return false;
    if (level > kFifoCapacity || (levelCap_ >= 0 && level > levelCap_)) return false;
    uint64_t needed = level - fifo_.size();
    if (produced_ + needed > target_) return false;
    if (!std::isfinite(fillRate_)) {
        *when = start_;
        return true;
    }
    double seconds = static_cast<double>(produced_ + needed) / fillRate_;
    *when = start_ +
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)) +
            std::chrono::microseconds(1);
    return true;
}

void DeviceModel::ClearFifo() {
    fifo_.clear();
    checksum_ = 0xFFFF;
    source_ = Source::None;
    produced_ = 0;
    target_ = 0;
    blockHeld_ = false;
}

}  // namespace simbench
