// Saturating double-to-integer conversions; see conversions.h for the rules.
#include "conversions.h"

#include <cmath>

namespace {
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;
}  // namespace

uint64_t HandleFromDouble(double value)
{
    if (std::isnan(value) || value < 1.0) {
        return 0;
    }
    if (value >= kTwoTo64) {
        return UINT64_MAX;
    }
    // Converting a double of 2^63 or more straight to uint64_t is defined, but keep the two halves
    // explicit so the rule reads the same on every compiler.
    if (value >= kTwoTo63) {
        return static_cast<uint64_t>(value - kTwoTo63) | (uint64_t{1} << 63);
    }
    return static_cast<uint64_t>(value);
}

int64_t IntegerFromDouble(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= kTwoTo63) {
        return INT64_MAX;
    }
    if (value <= -kTwoTo63) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

double HandleToDouble(uint64_t handle) { return static_cast<double>(handle); }
