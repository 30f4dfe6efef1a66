// The USB 2 link's request line: a letter, three address characters, four data characters and a
// carriage return, 9 bytes of ASCII sent without a terminating zero; and the one write that sends
// a line.
#pragma once

#include <cstdint>

#include "d2xx_api.h"

constexpr uint32_t kAsciiLineLength = 9;

// R, the first three characters of "%03X" of the address (a negative address as its 32-bit two's
// complement, so -1 gives FFF), then 0123 and CR.
void BuildReadLine(int32_t address, uint8_t line[kAsciiLineLength]);

// W, the first seven characters of "%03X%04X" of address and data, then CR. An address above
// 0xFFF prints four digits and pushes the last data digit out of the line.
void BuildWriteLine(uint16_t address, uint16_t data, uint8_t line[kAsciiLineLength]);

// Y00, the parameter number (0 to 3), the first four characters of "%04X" of the value, then CR.
void BuildBlockLine(uint32_t parameterNumber, int32_t value, uint8_t line[kAsciiLineLength]);

// A line the driver reported as sent with fewer bytes written than the line holds.
constexpr uint32_t kStatusShortWrite = 259;

// Sends one line with FT_Write. Returns the driver's status; kStatusShortWrite when the driver
// reported success but wrote fewer than the line's 9 bytes, after printing
// "   ---- FT_Write: only <n> of 9 bytes of <line> were written! ----" (the line without its
// carriage return). The device then holds a broken line: whatever it does with it, the exchange
// has failed.
uint32_t WriteAsciiLine(FT_HANDLE ftHandle, uint8_t line[kAsciiLineLength]);
