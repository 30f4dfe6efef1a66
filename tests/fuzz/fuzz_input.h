// The fuzzer's input as the script of a fake driver: every driver call takes its status and what
// it hands back from the next bytes. Once the input is used up every call fails, so every loop in
// the code under test ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

void SetInput(const uint8_t *data, size_t size);
bool Exhausted();
uint8_t Byte();  // 0xFF once the input is used up
uint16_t Word16();
uint32_t Word32();
// Copies up to `count` input bytes into `out`; returns how many it copied.
size_t Take(uint8_t *out, size_t count);

// A driver status: mostly 0, sometimes any other value; never 0 once the input is used up.
uint32_t Status();

// A byte count a driver reports: mostly `honest`, sometimes anything.
uint32_t ReportedCount(uint32_t honest);

// Whether the host's pending-interrupt query answers yes in this run.
extern bool interruptPending;

// Both families' device-list calls, made of input: a count that is mostly small and sometimes any
// 32-bit value, then records filling the caller's room and a reported count that may lie.
inline uint32_t DeviceCount(uint32_t *count)
{
    uint32_t status = Status();
    uint8_t b = Byte();
    *count = b < 250 ? b % 6 : Word32();
    return status;
}
template <typename Record> uint32_t DeviceList(Record *list, uint32_t *count)
{
    uint32_t status = Status();
    uint32_t room = *count;
    for (uint32_t i = 0; i < room && !Exhausted(); ++i) {
        Take(reinterpret_cast<uint8_t *>(&list[i]), sizeof list[i]);
    }
    *count = ReportedCount(room);
    return status;
}

}  // namespace fuzz
