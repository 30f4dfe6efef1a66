// The bench settings by name, with the range each one accepts, and the default device records.
#include <algorithm>
#include <cmath>

#include "bench.h"

namespace simbench {

namespace {

enum class Range {
    PositiveOrInf,     // > 0, Inf allowed
    RateOrPause,       // >= 0 (0 = paused), Inf allowed
    CapOrNone,         // integer -1 .. 2^32 - 1
    Count,             // integer 0 .. 2^32 - 1
    CountOrInf,        // integer >= 0, Inf allowed (treated as "no limit")
    Word,              // integer 0 .. 65535
    PollsOrImmediate,  // integer -1 .. 2^32 - 1
    Milliseconds,      // >= 0, finite
    RateOrDerived,     // 0 = derived from the bridge, > 0, Inf allowed
    Handle,            // integer 1 .. 2^64 - 2^32 (room for many handles above it)
    Records,           // integer 1 .. 2^24
    Bytes,             // integer 0 .. 2^32 - 1
    Flag,              // 0 or 1
};

// The field is a pointer to a double member, so one table can reach any setting. Whole-number
// settings are doubles as well, which hold every integer up to 2^32 - 1 exactly.
struct SettingInfo {
    const char *name;
    double Settings::*field;
    Range range;
};

const SettingInfo kSettings[] = {
    {"fill_rate", &Settings::fillRate, Range::RateOrPause},
    {"level_cap", &Settings::levelCap, Range::CapOrNone},
    {"extra_entries", &Settings::extraEntries, Range::Count},
    {"checksum_error", &Settings::checksumError, Range::Word},
    {"block_ack", &Settings::blockAck, Range::Word},
    {"short_block", &Settings::shortBlock, Range::CountOrInf},
    {"pending_polls", &Settings::pendingPolls, Range::PollsOrImmediate},
    {"pipe_timeout_ms", &Settings::pipeTimeoutMs, Range::Milliseconds},
    {"reply_delay_polls", &Settings::replyDelayPolls, Range::Count},
    {"byte_rate", &Settings::byteRate, Range::RateOrDerived},
    {"fast_byte_rate", &Settings::fastByteRate, Range::PositiveOrInf},
    {"read_timeout_ms", &Settings::readTimeoutMs, Range::Milliseconds},
    {"usb3_handle_base", &Settings::usb3HandleBase, Range::Handle},
    {"usb2_handle_base", &Settings::usb2HandleBase, Range::Handle},
    {"transcript_records", &Settings::transcriptRecords, Range::Records},
    {"transcript_bytes", &Settings::transcriptBytes, Range::Bytes},
    {"payload_bytes", &Settings::payloadBytes, Range::Bytes},
    {"reuse_handles", &Settings::reuseHandles, Range::Flag},
};

// Exact, case-sensitive match by linear scan. The result points into the static table, so it stays
// valid; an unknown name gives nullptr.
const SettingInfo *Find(const std::string &name)
{
    for (const SettingInfo &info : kSettings)
        if (name == info.name)
            return &info;
    return nullptr;
}

// The finite test is needed because floor(Inf) equals Inf, which would otherwise pass as a whole
// number.
bool IsInteger(double v) { return std::isfinite(v) && v == std::floor(v); }

// Empty when `value` fits the range, else what the range is.
std::string CheckRange(Range range, double value)
{
    if (std::isnan(value))
        return "a number, not NaN";
    switch (range) {
    case Range::PositiveOrInf:
        return value > 0 ? "" : "a positive number or Inf";
    case Range::RateOrPause:
        return value >= 0 ? "" : "0 (paused), a positive number or Inf";
    case Range::CapOrNone:
        return IsInteger(value) && value >= -1 && value <= 4294967295.0
                   ? ""
                   : "a whole number of entries, or -1 for no cap";
    case Range::Flag:
        return value == 0 || value == 1 ? "" : "0 or 1";
    case Range::Count:
        return IsInteger(value) && value >= 0 && value <= 4294967295.0
                   ? ""
                   : "a whole number from 0 to 4294967295";
    case Range::CountOrInf:
        return (IsInteger(value) || std::isinf(value)) && value >= 0
                   ? ""
                   : "a whole number of bytes from 0 (Inf = everything)";
    case Range::Word:
        return IsInteger(value) && value >= 0 && value <= 65535 ? ""
                                                                : "a whole number from 0 to 65535";
    case Range::PollsOrImmediate:
        return IsInteger(value) && value >= -1 && value <= 4294967295.0
                   ? ""
                   : "a whole number of polls, or -1 for a read that completes at once";
    case Range::Milliseconds:
        return std::isfinite(value) && value >= 0 && value <= 3600e3
                   ? ""
                   : "a finite number of milliseconds from 0 to 3600000";
    case Range::RateOrDerived:
        return value >= 0 ? "" : "0 (derived from the bridge), a positive rate or Inf";
    case Range::Handle:
        return IsInteger(value) && value >= 1 && value <= 18446744069414584320.0
                   ? ""
                   : "a whole number from 1 to 2^64 - 2^32";
    case Range::Records:
        return IsInteger(value) && value >= 1 && value <= 16777216
                   ? ""
                   : "a whole number of records from 1 to 16777216";
    case Range::Bytes:
        return IsInteger(value) && value >= 0 && value <= 4294967295.0
                   ? ""
                   : "a whole number of bytes from 0 to 4294967295";
    }
    return "a valid value";
}

}  // namespace

// The casts rely on the ranges SetSetting enforces: the -1 of levelCap survives because its target
// is signed, and extraEntries ends at 2^32 - 1, the largest uint32_t.
AcquisitionSettings Settings::Acquisition() const
{
    AcquisitionSettings a;
    a.fillRate = fillRate;
    a.levelCap = static_cast<int64_t>(levelCap);
    a.extraEntries = static_cast<uint32_t>(extraEntries);
    return a;
}

// What is left of `bytes` once shortBlock of them are taken off, never below 0. With shortBlock
// 24, 1024 bytes leave 1000, while 24 bytes or fewer leave 0.
size_t Settings::AfterShortBlock(size_t bytes) const
{
    if (!(shortBlock < static_cast<double>(bytes)))
        return 0;  // Inf withholds everything too
    // Here shortBlock is below `bytes`, so it is finite for the cast and the subtraction cannot
    // wrap.
    return bytes - static_cast<size_t>(shortBlock);
}

// Returns an empty string on success, else a message, and stores nothing unless the value passes.
// Setting checksum_error to 70000 gives "setting 'checksum_error' must be a whole number from 0 to
// 65535".
std::string SetSetting(Settings *settings, const std::string &name, double value)
{
    const SettingInfo *info = Find(name);
    if (!info)
        return "unknown setting '" + name + "'";
    std::string range = CheckRange(info->range, value);
    if (!range.empty())
        return "setting '" + name + "' must be " + range;
    settings->*(info->field) = value;
    return "";
}

// For an unknown name `*value` is left untouched, so callers must look at the result first.
bool GetSetting(const Settings &settings, const std::string &name, double *value)
{
    const SettingInfo *info = Find(name);
    if (!info)
        return false;
    *value = settings.*(info->field);
    return true;
}

// The index k is appended to the serial number and stored as locId, so records of one family
// differ: k = 1 gives SIM30001 for Usb3 and SIM20001 otherwise. The differing prefixes keep serial
// numbers apart between the families too.
DeviceLayout DefaultLayout(Family family, size_t k)
{
    DeviceLayout layout;
    std::string number = std::to_string(k);
    if (family == Family::Usb3) {
        layout.description = "FTDI SuperSpeed-FIFO Bridge";
        layout.serialNumber = "SIM3000" + number;
        layout.flags = 4;
        layout.type = 600;
        layout.id = 0x0403601F;
    } else {
        layout.description = "Single RS232-HS";
        layout.serialNumber = "SIM2000" + number;
        layout.flags = 2;
        layout.type = 8;
        layout.id = 0x04036014;
    }
    layout.locId = static_cast<uint32_t>(k);
    return layout;
}

// Returns the first problem found, or an empty string when the layout is acceptable. A text of
// exactly the field's size passes.
std::string CheckLayout(Family family, const DeviceLayout &layout)
{
    size_t field = family == Family::Usb3 ? kUsb3DescriptionBytes : kUsb2DescriptionBytes;
    if (layout.description.size() > field)
        return "Description has " + std::to_string(layout.description.size()) +
               " characters; the record holds " + std::to_string(field);
    // A std::string can carry a zero in the middle, where a reader of C strings would take the
    // text to end.
    if (layout.description.find('\0') != std::string::npos)
        return "Description may not hold a zero character";
    if (layout.serialNumber.size() > kSerialNumberBytes)
        return "SerialNumber has " + std::to_string(layout.serialNumber.size()) +
               " characters; the record holds " + std::to_string(kSerialNumberBytes);
    if (layout.serialNumber.find('\0') != std::string::npos)
        return "SerialNumber may not hold a zero character";
    // Only the lowest bit is refused: the default flags 4 and 2 pass, while 5 (4 + 1) does not.
    if (layout.flags & 1u)
        return "Flags may not carry the opened bit 1 (set Open = true for a device left open)";
    return "";
}

}  // namespace simbench
