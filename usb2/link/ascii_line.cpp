// The USB 2 request line layout shared by the register link and the block request, and the one
// write that sends a line, checked for the bytes the driver took. The device reads exactly nine
// bytes per line, so every field is cut to its width from the formatted text: an out-of-range
// value keeps its leading digits rather than growing the line. The digits are made here rather
// than with the C library's formatted print, which costs a good part of a register write.
#include "ascii_line.h"

#include "host.h"

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;

// The upper-case hexadecimal digits of `value`, zero-padded to at least `minimum`, as "%0*X"
// prints them; returns how many were written (at most 8).
uint32_t HexDigits(uint32_t value, uint32_t minimum, char *text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    char reversed[8];
    uint32_t count = 0;
    do {
        reversed[count++] = kDigits[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    while (count < minimum) {
        reversed[count++] = '0';
    }
    for (uint32_t i = 0; i < count; ++i) {
        text[i] = reversed[count - 1 - i];
    }
    return count;
}

// The formatted text is never shorter than the field: every format pads with zeros to at least
// the field's width.
void CopyField(const char *text, uint32_t width, uint8_t *field)
{
    for (uint32_t i = 0; i < width; ++i) {
        field[i] = static_cast<uint8_t>(text[i]);
    }
}

}  // namespace

void BuildReadLine(int32_t address, uint8_t line[kAsciiLineLength])
{
    // A negative address prints as its 32-bit two's complement, so -1 gives FFF.
    char text[16];
    HexDigits(static_cast<uint32_t>(address), 3, text);
    line[0] = 'R';
    CopyField(text, 3, &line[1]);
    line[4] = '0';
    line[5] = '1';
    line[6] = '2';
    line[7] = '3';
    line[8] = kCarriageReturn;
}

void BuildWriteLine(uint16_t address, uint16_t data, uint8_t line[kAsciiLineLength])
{
    // Address and data are printed together: an address above 0xFFF takes four characters and
    // pushes the last data digit out of the line.
    char text[16];
    uint32_t addressDigits = HexDigits(address, 3, text);
    HexDigits(data, 4, text + addressDigits);
    line[0] = 'W';
    CopyField(text, 7, &line[1]);
    line[8] = kCarriageReturn;
}

void BuildBlockLine(uint32_t parameterNumber, int32_t value, uint8_t line[kAsciiLineLength])
{
    char text[16];
    HexDigits(static_cast<uint32_t>(value), 4, text);
    line[0] = 'Y';
    line[1] = '0';
    line[2] = '0';
    line[3] = static_cast<uint8_t>('0' + parameterNumber);
    CopyField(text, 4, &line[4]);
    line[8] = kCarriageReturn;
}

uint32_t WriteAsciiLine(FT_HANDLE ftHandle, uint8_t line[kAsciiLineLength])
{
    // A driver whose write time-out runs out returns success with the bytes it moved so far.
    uint32_t written = 0;
    uint32_t ftStatus = FT_Write(ftHandle, line, kAsciiLineLength, &written);
    if (ftStatus != FT2_OK) {
        return ftStatus;
    }
    if (written < kAsciiLineLength) {
        mexPrintf("   ---- FT_Write: only %u of %u bytes of %.8s were written! ----\n",
                  static_cast<unsigned>(written), static_cast<unsigned>(kAsciiLineLength),
                  reinterpret_cast<const char *>(line));
        return kStatusShortWrite;
    }
    return FT2_OK;
}
