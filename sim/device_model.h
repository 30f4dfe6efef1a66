// The simulated device behind both bridges: 65536 registers of 16 bits and a FIFO of four-word
// entries that an acquisition fills over real time. Both protocol front ends (the USB 3 binary
// frames and the USB 2 ASCII lines) are thin layers over this one model; it knows nothing of
// pipes, lines or handles. Not thread-safe by itself: the bench's mutex guards every instance.
//
// Registers
//   0x000 (0)    status word (writes from the host are acknowledged and dropped; the bench's
//                control may pin it to a fixed value with PokeRegister, until reset):
//                  bits 15-8  0x5A, the device's identity byte
//                  bit 3      entries were lost: the FIFO overflowed (until the next start code
//                             or block request)
//                  bit 2      a block window is being captured or is held
//                  bit 1      the FIFO is full (65535 entries)
//                  bit 0      an acquisition is still adding entries
//   0x268 (616)  start register: a write of the start code 0x997D clears the FIFO and arms an
//                acquisition with the set-up below; any other value is only stored
//   0x269 (617)  set-up bits 0-15
//   0x26A (618)  set-up bits 16-31
//   0x26B (619)  entry count; 0 = free-running until the FIFO is full
//   every other register simply holds what was last written (0 after reset).
//
// Acquisition: entry i (0-based) is due 1/fill_rate seconds after entry i-1, the first one
// 1/fill_rate after the start (fill_rate Inf = all at once). It stops after count +
// extra_entries entries, after level_cap entries made (when not -1), or at 65535 entries held,
// whichever comes first. The settings are taken when the acquisition starts, except the fill
// rate, which the bench may change while it runs (SetFillRate): entries already due stay made,
// and from then on they come at the new rate; at 0 the device pauses (it makes no entries, and
// a FIFO that makes none cannot overflow) until a rate above 0 resumes it.
//
// Streams: a stream request makes the running acquisition endless (count and extra_entries no
// longer end it; level_cap still does). A read posted on the IN pipe takes each entry as it is
// made, so the FIFO only fills while no read is posted; at fill_rate Inf entries are made as fast
// as the reads take them. An entry due while the FIFO holds 65535 is lost: the acquisition stops,
// status bit 3 is set, and a stream ends with a short transfer once the FIFO is read empty.
//
// Entries are not stored: the FIFO is the range of entry numbers made and not yet read, and its
// words come from one period of each channel's waveform computed when the acquisition starts
// (WaveTable), so a read costs about what a copy of its bytes costs.
//
// Patterns of an armed acquisition, set-up value s (32 bits), entry i, channel (word) k = 0..3:
//   period P    = 16 + 4 * (s & 0xFF) entries                        bits 0-7
//   phase  ph   = ((s >> 8) & 0xFF) / 256 of a period                 bits 8-15
//   shape       = waveform number (k + ((s >> 16) & 3)) mod 4          bits 16-17
//                 0 sine, 1 triangle, 2 square, 3 ramp (sawtooth rising)
//   amplitude A = 2048 * (1 + ((s >> 18) & 0xF))  (2048 .. 32768)      bits 18-21
//   noise     N = (s >> 22) & 0xF LSB (0 = clean)                      bits 22-25
//   bits 26-30 only seed the noise; bit 31 set selects the position pattern below instead.
//   Channel k runs at k + 1 times the base frequency, so the four rows are told apart at a
//   glance: t = frac((k + 1) * i / P + ph), and
//     sine      w(t) = sin(2 pi t)
//     triangle  w(t) = 1 - 4 |t - 1/2|      (-1 at t = 0, +1 at t = 1/2)
//     square    w(t) = +1 for t < 1/2, else -1
//     ramp      w(t) = 2 t - 1
//   word = clamp(32768 + round(A * w(t)) + noise, 0, 65535), noise a deterministic value in
//   [-N, N] hashed from (s, i, k). With A = 32768 the square wave reaches exactly 0 and 65535.
//   These waveforms repeat: entries P apart are alike (noise aside), so a lost or doubled run
//   of whole periods does not show in them.
//
// Position pattern (set-up bit 31 set; bits 0-30 do not matter): every entry says where it
// stands in the acquisition. With p = i mod 2^48 (i the entry's 0-based number since the start
// code, which is its stream position):
//   word 0  = p bits 0-15
//   word 1  = p bits 16-31
//   word 2  = p bits 32-47
//   word 3  = the check word of the USB 3 frames over words 0-2: h = 0xFFFF, then for each word
//             h = rotl16(h, 1) ^ word; that is 0xFFFF ^ rotl16(w0, 2) ^ rotl16(w1, 1) ^ w2
//   For example entry 0 is {0, 0, 0, 0xFFFF}, entry 1 {1, 0, 0, 0xFFFB}, entry 65536
//   {0, 1, 0, 0xFFFD}. No two entries within 2^48 are alike, so a lost, doubled or reordered
//   entry shows as a wrong position, and a word moved, swapped or cut (an entry that starts at
//   the wrong byte) as a wrong check word; no entry is all zeros. It costs a few integer
//   operations an entry, no table.
//
// Block windows (a block request with parameters p0, first, last, p3): the device captures the
// samples at positions first .. last of one trace, four samples per entry in order, plus
// 4 * extra_entries further samples of the same trace. Sample at position x (unsigned):
//   shape       = p0 & 3 (numbering as above)                          p0 bits 0-1
//   period Q    = 32 + 8 * ((p0 >> 2) & 0xFF) samples                  p0 bits 2-9
//   offset      = 32768 + 256 * (signed 6-bit value of p0 bits 10-15)  p0 bits 10-15
//   amplitude B = 1024 * (1 + (p3 & 0x1F))  (1024 .. 32768)            p3 bits 0-4
//   phase       = ((p3 >> 5) & 0xFF) / 256 of a period                 p3 bits 5-12
//   noise     M = (p3 >> 13) & 7 LSB                                   p3 bits 13-15
//   sample = clamp(offset + round(B * w(frac(x / Q + phase))) + noise, 0, 65535), noise
//   hashed from (p0, p3, x). The same position gives the same sample in every window.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace simbench {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kRegisterStatus = 0x000;
constexpr uint16_t kRegisterStart = 0x268;
constexpr uint16_t kRegisterSetupLow = 0x269;
constexpr uint16_t kRegisterSetupHigh = 0x26A;
constexpr uint16_t kRegisterEntryCount = 0x26B;
constexpr uint16_t kStartCode = 0x997D;
constexpr uint32_t kFifoCapacity = 65535;

constexpr uint16_t kStatusIdentity = 0x5A00;
constexpr uint16_t kStatusFilling = 0x0001;
constexpr uint16_t kStatusFull = 0x0002;
constexpr uint16_t kStatusBlock = 0x0004;
constexpr uint16_t kStatusOverflow = 0x0008;

struct FifoEntry {
    uint16_t w[4];
};

inline uint16_t Rotl16(uint16_t value)
{
    return static_cast<uint16_t>((value << 1) | (value >> 15));
}

// The rotate-left-by-one-and-xor chain of the USB 3 frames.
uint16_t CheckWord(uint16_t seed, const uint16_t *words, size_t count);

// The same chain once per entry over the XOR of its four words (the FIFO checksum).
uint16_t FifoChecksumStep(uint16_t h, const FifoEntry &entry);
uint16_t FifoChecksum(uint16_t seed, const FifoEntry *entries, size_t count);

constexpr uint32_t kPositionPatternBit = 0x80000000u;  // set-up bit 31
constexpr uint64_t kPositionPeriod = uint64_t{1} << 48;

// The patterns documented above, value by value (the reference the tables are checked against).
FifoEntry PatternEntry(uint32_t setup, uint64_t index);
uint16_t BlockSample(uint16_t p0, uint16_t p3, uint32_t position);

// One period of a pattern's or a block trace's words, computed once, from which any run of words
// is copied (noise added per word where the set-up asks for it). Fixed size: building one never
// allocates. Words go out as little-endian bytes, the order of the wire and of the hosts the
// bridges run on.
class WaveTable {
public:
    // Pattern words: word 4 i + k is channel k of entry i (for the position pattern, word k of
    // entry i, made as it is asked for).
    void Pattern(uint32_t setup);
    // Block words: word x is the sample at position x (positions wrap at 2^32).
    void Block(uint16_t p0, uint16_t p3);
    bool IsPattern(uint32_t setup) const { return built_ && !block_ && setup_ == setup; }
    bool IsBlock(uint16_t p0, uint16_t p3) const
    {
        return built_ && block_ && p0_ == p0 && p3_ == p3;
    }
    // Writes words first .. first + count - 1 as 2 count bytes.
    void Words(uint64_t first, size_t count, uint8_t *out) const;
    // Bytes first .. first + count - 1 of the word sequence (either end may cut a word).
    void Bytes(uint64_t firstByte, size_t count, uint8_t *out) const;

    static constexpr uint32_t kMaxPatternPeriod = 16 + 4 * 255;  // entries
    static constexpr uint32_t kMaxBlockPeriod = 32 + 8 * 255;    // samples

private:
    uint16_t Noisy(uint64_t word, uint32_t at) const;
    void PositionWords(uint64_t first, size_t count, uint8_t *out) const;

    bool built_ = false;
    bool block_ = false;
    bool position_ = false;
    uint32_t setup_ = 0;
    uint16_t p0_ = 0, p3_ = 0;
    uint32_t period_ = 1;  // in words
    uint32_t noise_ = 0;
    uint64_t blockSeed_ = 0;
    int32_t clean_[4 * kMaxPatternPeriod] = {};   // before noise and clamping
    uint16_t words_[4 * kMaxPatternPeriod] = {};  // clamped, used as they are when noise is 0
};

// What an acquisition takes from the bench settings when it starts.
struct AcquisitionSettings {
    double fillRate = 1e6;      // entries per second; Inf = all at once, 0 = paused
    int64_t levelCap = -1;      // -1 = no cap
    uint32_t extraEntries = 0;  // entries beyond the count asked for
};

class DeviceModel {
public:
    DeviceModel();

    // Register access as the device sees it. WriteRegister returns true when the write armed an
    // acquisition.
    uint16_t ReadRegister(uint16_t address, Clock::time_point now);
    bool WriteRegister(uint16_t address, uint16_t value, Clock::time_point now,
                       const AcquisitionSettings &settings);
    // The stored value without side effects (the status register computed as for a read).
    uint16_t PeekRegister(uint16_t address, Clock::time_point now);
    // Sets a register without side effects; for register 0 the value replaces the status word.
    void PokeRegister(uint16_t address, uint16_t value);

    // A block request: clears the FIFO and captures (last - first + 1) / 4 entries of the window
    // (none when last < first).
    void StartBlock(uint16_t p0, uint16_t first, uint16_t last, uint16_t p3, Clock::time_point now,
                    const AcquisitionSettings &settings);
    uint16_t BlockParameter(int k) const { return block_[k]; }

    // A stream request: the running acquisition goes on without end (see above).
    void Stream(Clock::time_point now);
    // Entries a read posted on the IN pipe still takes as they are made (0 = no read posted).
    void PostRead(uint64_t entries, Clock::time_point now);
    // The running acquisition goes on at `fillRate` from `now` (see above); the next one starts
    // at the rate its settings give.
    void SetFillRate(double fillRate, Clock::time_point now);
    bool Overflowed(Clock::time_point now);

    // FIFO state at `now` (entries due by then are added first).
    uint32_t Level(Clock::time_point now);
    uint16_t Checksum(Clock::time_point now);  // over the entries held, in FIFO order
    bool Filling(Clock::time_point now);
    // Entries the last acquisition has made so far (held, taken or lost).
    uint64_t Made(Clock::time_point now)
    {
        Advance(now);
        return produced_;
    }
    // Removes up to `max` entries from the FIFO head into `out` as 8 bytes each (null: dropped).
    size_t TakeBytes(uint8_t *out, size_t max, Clock::time_point now);
    size_t TakeEntries(FifoEntry *out, size_t max, Clock::time_point now)
    {
        return TakeBytes(reinterpret_cast<uint8_t *>(out), max, now);
    }
    // When the FIFO will hold `level` entries, if the running acquisition gets there.
    bool WhenLevel(uint32_t level, Clock::time_point *when);
    void ClearFifo();

    // The set-up value and the number of entries the last start code asked for (count from
    // register 619, 0 = free-running), for front ends that send the entries themselves.
    uint32_t ArmedSetup() const { return armedSetup_; }
    uint32_t ArmedCount() const { return armedCount_; }
    // The table of the acquisition armed last (pattern or block), for front ends that send its
    // words themselves.
    const WaveTable &Table() const { return table_; }

private:
    enum class Source { None, Pattern, Block };
    // Clears the FIFO and starts filling it from `source`: `target` entries in all.
    void Begin(Source source, uint64_t target, Clock::time_point now,
               const AcquisitionSettings &settings);
    bool Running() const { return source_ != Source::None && produced_ < target_; }
    void Advance(Clock::time_point now);
    // Writes entries first .. first + count - 1 of the running acquisition as bytes.
    void EntryBytes(uint64_t first, size_t count, uint8_t *out) const;

    std::vector<uint16_t> registers_;
    WaveTable table_;

    Source source_ = Source::None;
    // Entries are due at fillRate_ from start_, when rateBase_ of them (a real number: the part of
    // an entry under way is kept) were due: the start, or the last change of the rate.
    Clock::time_point start_{};
    double rateBase_ = 0;
    double fillRate_ = 0;
    uint64_t head_ = 0;      // number of the entry at the FIFO head
    uint64_t produced_ = 0;  // entries the acquisition has made so far
    uint64_t target_ = 0;    // entries it will make in all
    uint64_t readRoom_ = 0;
    int64_t levelCap_ = -1;
    bool endless_ = false;
    bool overflowed_ = false;
    uint32_t armedSetup_ = 0;
    uint32_t armedCount_ = 0;
    uint16_t block_[4] = {0, 0, 0, 0};
    bool blockHeld_ = false;
    bool statusPinned_ = false;
    // The checksum of entries sumHead_ .. sumEnd_ - 1, kept as the XOR of each entry's word-XOR
    // rotated right by its number (mod 16): taking or adding entries needs only those entries.
    uint64_t sumHead_ = 0, sumEnd_ = 0;
    uint16_t sumRotated_ = 0;
};

}  // namespace simbench
