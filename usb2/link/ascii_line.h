// The USB 2 link's request line: a letter, three address characters, four data characters and a
// carriage return, 9 bytes of ASCII sent without a terminating zero.
#pragma once

#include <cstdint>

constexpr uint32_t kAsciiLineLength = 9;

// R, the first three characters of "%03X" of the address (a negative address as its 32-bit two's
// complement, so -1 gives FFF), then 0123 and CR.
void BuildReadLine(int32_t address, uint8_t line[kAsciiLineLength]);

// W, the first seven characters of "%03X%04X" of address and data, then CR. An address above
// 0xFFF prints four digits and pushes the last data digit out of the line.
void BuildWriteLine(uint16_t address, uint16_t data, uint8_t line[kAsciiLineLength]);

// Y00, the parameter number (0 to 3), the first four characters of "%04X" of the value, then CR.
void BuildBlockLine(uint32_t parameterNumber, int32_t value, uint8_t line[kAsciiLineLength]);
