// The input cursor of fuzz_input.h.
#include "fuzz_input.h"

namespace fuzz {
namespace {
// Hands the run's bytes out front to back through one shared position, so each draw shifts what
// later draws see. SetInput must come first, and its buffer is borrowed, not copied.
const uint8_t *cursor = nullptr;
size_t left = 0;
}  // namespace

void SetInput(const uint8_t *data, size_t size)
{
    cursor = data;
    left = size;
}

bool Exhausted() { return left == 0; }

uint8_t Byte()
{
    if (left == 0) {
        return 0xFF;
    }
    --left;
    return *cursor++;
}

uint16_t Word16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }

uint32_t Word32() { return Word16() | (static_cast<uint32_t>(Word16()) << 16); }

std::vector<uint8_t> Take(size_t count)
{
    size_t taken = count < left ? count : left;
    std::vector<uint8_t> bytes(cursor, cursor + taken);
    cursor += taken;
    left -= taken;
    return bytes;
}

uint32_t Status()
{
    if (left == 0) {
        return 4;
    }
    uint8_t b = Byte();
    // From 192 up the remainder decides: 193 gives 23, while 204 and 238 still give 0.
    return b < 192 ? 0 : b % 34;
}

uint32_t ReportedCount(uint32_t honest)
{
    uint8_t b = Byte();
    if (b < 224) {
        return honest;
    }
    return b < 240 ? static_cast<uint32_t>(Byte()) : Word32();
}

}  // namespace fuzz
