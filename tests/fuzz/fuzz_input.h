// The fuzzer's input as the script of the scripted drivers (fuzz_drivers.h) and the host's
// prompt: every driver call takes its status and what it hands back from the next bytes. Once
// the input is used up every call fails, so every loop in the code under test ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

void SetInput(const uint8_t *data, size_t size);
bool Exhausted();
uint8_t Byte();  // 0xFF once the input is used up
uint16_t Word16();
uint32_t Word32();
// Up to `count` input bytes; fewer when the input runs out.
std::vector<uint8_t> Take(size_t count);

// A driver status: mostly 0, sometimes any other value; never 0 once the input is used up.
uint32_t Status();

// A byte count a driver reports: mostly `honest`, sometimes anything.
uint32_t ReportedCount(uint32_t honest);

}  // namespace fuzz
