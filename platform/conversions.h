// Conversions of host doubles to the integers the commands pass on. Every double has a defined
// result, so no command can reach undefined behaviour through a stray NaN, infinity or huge value:
//   HandleFromDouble:  truncated toward zero; NaN and values below 1 give 0; values of 2^64 and
//                      above (and +Inf) give 2^64 - 1. Values from 2^63 up keep bit 63.
//   IntegerFromDouble: truncated toward zero; NaN gives 0; values beyond the signed 64-bit range
//                      (and the infinities) give the nearest end of that range.
// The narrowing that follows (to 32 or 16 bits) keeps the low bits, so -1 becomes 0xFFFF.
#pragma once

#include <cstdint>

uint64_t HandleFromDouble(double value);
int64_t IntegerFromDouble(double value);

// The double a handle returns to the host as: the nearest double to its unsigned value.
double HandleToDouble(uint64_t handle);

// Both driver libraries take their handle as an opaque pointer holding the handle's value.
inline void *DriverHandleFromValue(uint64_t handle)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(handle));
}
inline uint64_t DriverHandleValue(const void *handle)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

inline uint16_t Low16(int64_t value) { return static_cast<uint16_t>(static_cast<uint64_t>(value)); }
inline uint32_t Low32(int64_t value) { return static_cast<uint32_t>(static_cast<uint64_t>(value)); }
