// The request line layout: rows sit where a field's text changes width (0xFFF / 0x1000,
// 0xFFFF / 0x10000) and where a negative value becomes its two's complement.
#include "ascii_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string LineText(const uint8_t line[kAsciiLineLength])
{
    return std::string(reinterpret_cast<const char *>(line), kAsciiLineLength);
}

struct ReadLineCase {
    int32_t address;
    const char *expected;
};

TEST(AsciiLine, ReadLineCarriesThreeLeadingAddressDigits)
{
    const ReadLineCase cases[] = {
        {0x268, "R2680123\r"},                           // register 616: 52 32 36 38 30 31 32 33 0D
        {5, "R0050123\r"},                               // zero-padded to three digits
        {0, "R0000123\r"},       {0xFFF, "RFFF0123\r"},  // the largest address that fits
        {0x1000, "R1000123\r"},  // four digits: the three leading ones are sent
        {0x12345, "R1230123\r"}, {-1, "RFFF0123\r"},  // 0xFFFFFFFF
    };
    for (const ReadLineCase &c : cases) {
        uint8_t line[kAsciiLineLength];
        BuildReadLine(c.address, line);
        EXPECT_EQ(LineText(line), c.expected) << "address " << c.address;
    }
}

struct WriteLineCase {
    uint16_t address;
    uint16_t data;
    const char *expected;
};

TEST(AsciiLine, WriteLineCarriesFirstSevenCharactersOfAddressAndData)
{
    const WriteLineCase cases[] = {
        {0x268, 0x997D, "W268997D\r"},  // the start code
        {5, 0x00A1, "W00500A1\r"},      // both fields zero-padded
        {0xFFF, 0xFFFF, "WFFFFFFF\r"},
        {0x1000, 0x997D, "W1000997\r"},  // a four-digit address pushes the last data digit out
        {0, 0, "W0000000\r"},
    };
    for (const WriteLineCase &c : cases) {
        uint8_t line[kAsciiLineLength];
        BuildWriteLine(c.address, c.data, line);
        EXPECT_EQ(LineText(line), c.expected) << "address " << c.address << " data " << c.data;
    }
}

struct BlockLineCase {
    uint32_t parameterNumber;
    int32_t value;
    const char *expected;
};

TEST(AsciiLine, BlockLineCarriesFourLeadingValueDigits)
{
    const BlockLineCase cases[] = {
        {0, 1, "Y0000001\r"},       {1, 0x10, "Y0010010\r"},   {2, 0x10F, "Y002010F\r"},
        {3, 0xAB, "Y00300AB\r"},    {1, 0xFFFF, "Y001FFFF\r"}, {1, 0x10000, "Y0011000\r"},
        {0, 0x12345, "Y0001234\r"},  // five digits: the four leading ones are sent
        {2, -1, "Y002FFFF\r"},       // 0xFFFFFFFF
    };
    for (const BlockLineCase &c : cases) {
        uint8_t line[kAsciiLineLength];
        BuildBlockLine(c.parameterNumber, c.value, line);
        EXPECT_EQ(LineText(line), c.expected)
            << "parameter " << c.parameterNumber << " value " << c.value;
    }
}

}  // namespace
