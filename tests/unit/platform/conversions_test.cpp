// Host-double conversions at their thresholds: the handle (unsigned, all 64 bits) and the signed
// integer that addresses, data and counts start from, with the narrowing the commands apply.
#include "conversions.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct HandleCase {
    double input;
    uint64_t expected;
};

// Classes: truncation, zero and below, the 2^53 exact range, the 2^63 boundary where the sign bit
// of a signed conversion would be lost, the top of the unsigned range, and non-finite values.
const HandleCase kHandleCases[] = {
    {0.0, 0},
    {0.9, 0},
    {1.0, 1},
    {3.9, 3},
    {-0.5, 0},
    {-1.0, 0},
    {-1e300, 0},
    {140737488355328.0, 0x800000000000u},
    {9007199254740993.0, 9007199254740992u},  // not a double: rounds to 2^53 before the call
    {9223372036854774784.0, 0x7FFFFFFFFFFFFC00u},
    {9223372036854775808.0, 0x8000000000000000u},
    {9223372036854777856.0, 0x8000000000000800u},
    {18446744073709549568.0, 0xFFFFFFFFFFFFF800u},
    {18446744073709551616.0, UINT64_MAX},
    {1e300, UINT64_MAX},
    {kInf, UINT64_MAX},
    {-kInf, 0},
    {kNaN, 0},
};

TEST(HandleFromDouble, CoversTheWholeUnsignedRange)
{
    for (const HandleCase &c : kHandleCases) {
        EXPECT_EQ(HandleFromDouble(c.input), c.expected) << "input " << c.input;
    }
}

TEST(HandleFromDouble, RoundTripsEveryHandleADoubleCanHold)
{
    const uint64_t handles[] = {0x7F3A00001000u, 0x8000000000000000u, 0xFFFFFFFFFFFFF800u};
    for (uint64_t handle : handles) {
        EXPECT_EQ(HandleFromDouble(HandleToDouble(handle)), handle);
    }
}

struct IntegerCase {
    double input;
    int64_t expected;
    uint16_t low16;
    uint32_t low32;
};

// Classes: truncation toward zero on both sides, the 16- and 32-bit wrap points the commands rely
// on (65535, 65536, -1), the signed 64-bit ends, and non-finite values.
const IntegerCase kIntegerCases[] = {
    {0.0, 0, 0, 0},
    {3.9, 3, 3, 3},
    {-3.9, -3, 0xFFFD, 0xFFFFFFFDu},
    {-0.5, 0, 0, 0},
    {-1.0, -1, 0xFFFF, 0xFFFFFFFFu},
    {65535.0, 65535, 0xFFFF, 65535},
    {65536.0, 65536, 0, 65536},
    {70000.0, 70000, 0x1170, 70000},
    {4294967295.0, 4294967295, 0xFFFF, 0xFFFFFFFFu},
    {4294967296.0, 4294967296, 0, 0},
    {9223372036854774784.0, 9223372036854774784, 0xFC00, 0xFFFFFC00u},
    {9223372036854775808.0, INT64_MAX, 0xFFFF, 0xFFFFFFFFu},
    {-9223372036854775808.0, INT64_MIN, 0, 0},
    {-1e300, INT64_MIN, 0, 0},
    {kInf, INT64_MAX, 0xFFFF, 0xFFFFFFFFu},
    {-kInf, INT64_MIN, 0, 0},
    {kNaN, 0, 0, 0},
};

TEST(IntegerFromDouble, TruncatesSaturatesAndNarrows)
{
    for (const IntegerCase &c : kIntegerCases) {
        int64_t value = IntegerFromDouble(c.input);
        EXPECT_EQ(value, c.expected) << "input " << c.input;
        EXPECT_EQ(Low16(value), c.low16) << "input " << c.input;
        EXPECT_EQ(Low32(value), c.low32) << "input " << c.input;
    }
}

}  // namespace
