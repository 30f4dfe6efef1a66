// The USB 2 device's line parser and its answers (see usb2_frontend.h). Everything here runs under
// the bench lock, called from the stand-in's FT_Write.
#include "usb2_frontend.h"

#include <algorithm>
#include <limits>

namespace simbench {

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr size_t kLineBody = 8;  // characters before the carriage return

enum class LineKind { Read, Write, Block };

struct Line {
    LineKind kind;
    uint16_t address;  // read and write lines
    uint16_t value;    // write data or block parameter value
    int parameter;     // block lines: 0..3
};

// Upper-case hex only: the device's parser knows no lower-case digits.
bool HexDigit(uint8_t c, unsigned *digit)
{
    if (c >= '0' && c <= '9') {
        *digit = c - '0';
        return true;
    }
    if (c >= 'A' && c <= 'F') {
        *digit = c - 'A' + 10;
        return true;
    }
    return false;
}

bool HexField(const uint8_t *text, size_t length, uint16_t *value)
{
    unsigned result = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned digit = 0;
        if (!HexDigit(text[i], &digit))
            return false;
        result = result * 16 + digit;
    }
    *value = static_cast<uint16_t>(result);
    return true;
}

bool ParseLine(const uint8_t *body, Line *line)
{
    switch (body[0]) {
    case 'R':
        line->kind = LineKind::Read;
        return HexField(body + 1, 3, &line->address) && body[4] == '0' && body[5] == '1' &&
               body[6] == '2' && body[7] == '3';
    case 'W':
        line->kind = LineKind::Write;
        return HexField(body + 1, 3, &line->address) && HexField(body + 4, 4, &line->value);
    case 'Y':
        line->kind = LineKind::Block;
        if (body[1] != '0' || body[2] != '0' || body[3] < '0' || body[3] > '3')
            return false;
        line->parameter = body[3] - '0';
        return HexField(body + 4, 4, &line->value);
    default:
        return false;
    }
}

// Bytes a second the device's raw data reaches the bridge: the line's rate, unless the device
// acquires more slowly than that (8 bytes per entry).
double BulkRate(const Settings &settings, const BridgeConfig &bridge)
{
    return std::min(Usb2ByteRate(settings, bridge), 8.0 * settings.fillRate);
}

// Entries the device will actually deliver of `asked`, after overfill and a lagging FIFO.
uint64_t DeliveredEntries(uint64_t asked, const AcquisitionSettings &acquisition)
{
    uint64_t entries = asked + acquisition.extraEntries;
    if (acquisition.levelCap >= 0)
        entries = std::min<uint64_t>(entries, static_cast<uint64_t>(acquisition.levelCap));
    return std::min<uint64_t>(entries, kFifoCapacity);
}

// After a start code. Over this link the device sends what it acquires as it goes; an entry
// count of 0 asks for nothing, so nothing is sent (a free-running stream would flood the queue).
// The words are made from the pattern's table when the host reads them, so they are made once.
void SendEntries(Bench &bench, DeviceSlot &slot, Clock::time_point now)
{
    uint32_t asked = slot.model.ArmedCount();
    // A paused device (fill_rate 0) sends nothing of this acquisition: the queue takes its bytes
    // at the rate of the start.
    if (asked == 0 || bench.settings.fillRate == 0)
        return;
    uint64_t entries = DeliveredEntries(asked, bench.settings.Acquisition());
    size_t bytes = bench.settings.AfterShortBlock(static_cast<size_t>(entries * 8));
    slot.usb2.rx.PushPattern(slot.model.ArmedSetup(), bytes, now,
                             BulkRate(bench.settings, slot.usb2.bridge));
}

// After Y003: the window's words, then 4 words for each overfill entry, at most 4 words for
// each entry a lagging FIFO holds, and never more than the FIFO's capacity of entries (as for
// the raw entries), however large the overfill.
void SendWindow(Bench &bench, DeviceSlot &slot, Clock::time_point now)
{
    const uint16_t *p = slot.usb2.blockParameters;
    AcquisitionSettings acquisition = bench.settings.Acquisition();
    slot.model.StartBlock(p[0], p[1], p[2], p[3], now, acquisition);
    if (p[2] < p[1] || acquisition.fillRate == 0)
        return;
    uint64_t words = uint64_t{p[2]} - p[1] + 1 + 4ull * acquisition.extraEntries;
    if (acquisition.levelCap >= 0)
        words = std::min<uint64_t>(words, 4ull * static_cast<uint64_t>(acquisition.levelCap));
    words = std::min<uint64_t>(words, 4ull * kFifoCapacity);
    size_t bytes = bench.settings.AfterShortBlock(static_cast<size_t>(words * 2));
    slot.usb2.rx.PushBlock(p[0], p[3], p[1], bytes, now,
                           BulkRate(bench.settings, slot.usb2.bridge));
}

void Reply(Bench &bench, DeviceSlot &slot, uint16_t value, Clock::time_point now)
{
    static const char kDigits[] = "0123456789ABCDEF";
    uint8_t own[5] = {static_cast<uint8_t>(kDigits[(value >> 12) & 0xF]),
                      static_cast<uint8_t>(kDigits[(value >> 8) & 0xF]),
                      static_cast<uint8_t>(kDigits[(value >> 4) & 0xF]),
                      static_cast<uint8_t>(kDigits[value & 0xF]), kCarriageReturn};
    const uint8_t *bytes = own;
    size_t count = sizeof own;
    const ReplyOverride *replaced = nullptr;
    if (bench.ReplyFor(&replaced)) {
        if (replaced->silent)
            return;
        bytes = replaced->bytes.data();
        count = replaced->bytes.size();
    }
    uint32_t hold = static_cast<uint32_t>(bench.settings.replyDelayPolls);
    slot.usb2.rx.Push(bytes, count, now, std::numeric_limits<double>::infinity(), hold);
}

void Act(Bench &bench, DeviceSlot &slot, const Line &line, Clock::time_point now)
{
    switch (line.kind) {
    case LineKind::Read:
        Reply(bench, slot, slot.model.ReadRegister(line.address, now), now);
        break;
    case LineKind::Write:
        if (slot.model.WriteRegister(line.address, line.value, now, bench.settings.Acquisition()))
            SendEntries(bench, slot, now);
        break;
    case LineKind::Block:
        slot.usb2.blockParameters[line.parameter] = line.value;
        if (line.parameter == 3)
            SendWindow(bench, slot, now);
        break;
    }
}

}  // namespace

double Usb2ByteRate(const Settings &settings, const BridgeConfig &bridge)
{
    if (settings.byteRate > 0)
        return settings.byteRate;
    if (bridge.bitMode != 0)
        return settings.fastByteRate;
    return bridge.baud / 10.0;  // UART: start bit, 8 data bits, stop bit
}

void Usb2DeviceReceive(Bench &bench, DeviceSlot &slot, const uint8_t *bytes, size_t count,
                       Clock::time_point now)
{
    Usb2Link &link = slot.usb2;
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != kCarriageReturn) {
            // One byte past a line's length is enough to know the line is bad.
            if (link.lineLength <= kLineBody)
                link.line[link.lineLength++] = bytes[i];
            continue;
        }
        Line line{};
        if (link.lineLength == kLineBody && ParseLine(link.line, &line))
            Act(bench, slot, line, now);
        link.lineLength = 0;
    }
}

}  // namespace simbench
