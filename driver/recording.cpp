// Encoding and decoding of recording lines (docs/recording.md). Bytes travel as lowercase hex;
// device-record texts as strings whose characters are the bytes (0 to 255, written as UTF-8), so
// any byte a driver returns survives the round trip. nlohmann's ordered_json keeps the fields in
// the order a person expects to read them.
#include "recording.h"

#include "driver_calls.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>

namespace recording {

namespace {

using Json = nlohmann::ordered_json;

// Each family's calls: the one list of them (driver_calls.h), the calls each tap exports; for
// D3XX both forms' (the calls they share appear twice).
#define RECORDING_CALL_NAME(name, args, results) #name,
const char *const kD3xxCalls[] = {DRIVER_D3XX_WINDOWS_CALLS(RECORDING_CALL_NAME)
                                      DRIVER_D3XX_POSIX_CALLS(RECORDING_CALL_NAME)};
const char *const kD2xxCalls[] = {DRIVER_D2XX_CALLS(RECORDING_CALL_NAME)};
#undef RECORDING_CALL_NAME

// Writes two digits per byte, high half first: 0x3F gives 3 then f. Unhex reverses it.
std::string Hex(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// Returns 0 to 15, or -1 for a character that is no hex digit. Capitals are taken as well, though
// Hex writes only lowercase.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// On false the output is not usable: an odd length leaves it as it was, while a bad digit leaves
// the bytes decoded before it.
bool Unhex(const std::string &text, std::vector<uint8_t> *bytes)
{
    if (text.size() % 2)
        return false;
    bytes->clear();
    bytes->reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        // Reading i + 1 stays inside the text because odd lengths were refused above. The pair
        // "3f" gives 3 and 15, hence 3 * 16 + 15 = 63.
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes->push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

// Each byte becomes the character of that code (0 to 255), written as UTF-8.
std::string BytesAsText(const std::string &bytes)
{
    std::string text;
    for (unsigned char b : bytes) {
        // Codes below 0x80 are a single UTF-8 byte, the others take two. Byte 0xE9 becomes 0xC0 |
        // 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
        } else {
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

// Reverses BytesAsText. On false the output holds the bytes decoded before the refused character.
bool TextAsBytes(const std::string &text, std::string *bytes)
{
    bytes->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, and 0xC3 would then be negative and pass the test for a
        // one-byte character, so the comparison is made on the unsigned value.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            bytes->push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // Only the lead bytes 0xC2 and 0xC3 encode codes 128 to 255. For 0xC3 0xA9, (3 << 6) |
            // 0x29 = 0xE9, the byte BytesAsText started from.
            bytes->push_back(static_cast<char>(((c & 0x1F) << 6) |
                                               (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
            ++i;
        } else {
            return false;  // a character beyond 255 is no driver byte
        }
    }
    return true;
}

// An open call's new handle is a pointer-sized value, so it is written unsigned.
Json ValuesJson(const Values &values)
{
    // Starting from an explicit object makes an empty list come out as {}. A default-constructed
    // value would be written as null, which ValuesField refuses.
    Json object = Json::object();
    for (const auto &value : values) {
        if (value.first == "handle")
            object[value.first] = static_cast<uint64_t>(value.second);
        else
            object[value.first] = value.second;
    }
    return object;
}

// Accepts both ways the JSON library stores a non-negative integer, unsigned or signed. A number
// stored as floating point, such as 1.0, is refused.
bool IsUnsigned(const Json &value)
{
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
}

// The field `name` of `object` as an unsigned integer no larger than `most`.
std::string UnsignedField(const Json &object, const char *name, uint64_t most, uint64_t *out)
{
    // Like the other field readers, this returns empty text on success and otherwise a reason
    // ready to show; the output is set only on success.
    auto it = object.find(name);
    if (it == object.end())
        return std::string("no field \"") + name + "\"";
    // The type test has to come first: asking the library for a number from a string or an object
    // throws, and the short circuit avoids that.
    if (!IsUnsigned(*it) || it->get<uint64_t>() > most)
        return std::string("field \"") + name + "\" is not a whole number from 0 to " +
               std::to_string(most);
    *out = it->get<uint64_t>();
    return "";
}

std::string StringField(const Json &object, const char *name, std::string *out)
{
    auto it = object.find(name);
    if (it == object.end())
        return std::string("no field \"") + name + "\"";
    if (!it->is_string())
        return std::string("field \"") + name + "\" is not a string";
    *out = it->get<std::string>();
    return "";
}

// results: the values a call hands back (else its arguments, which a replay only compares).
std::string ValuesField(const Json &object, const char *name, bool results, Values *out)
{
    auto it = object.find(name);
    if (it == object.end())
        return std::string("no field \"") + name + "\"";
    if (!it->is_object())
        return std::string("field \"") + name + "\" is not an object";
    out->clear();
    for (auto entry = it->begin(); entry != it->end(); ++entry) {
        const Json &v = entry.value();
        int64_t value;
        if (v.is_number_unsigned() && entry.key() == "handle")
            value = static_cast<int64_t>(v.get<uint64_t>());
        else if (v.is_number_integer() &&
                 !(v.is_number_unsigned() && v.get<uint64_t>() > INT64_MAX))
            value = v.get<int64_t>();
        else
            return std::string("\"") + name + "\" value \"" + entry.key() +
                   "\" is not a whole number";
        // What a call hands back through a pointer is a handle or one of the calls' unsigned
        // 32-bit (or narrower) numbers; a value beyond that would wrap where the replay hands it
        // back, so the recording is refused instead.
        if (results && entry.key() != "handle" && (value < 0 || value > INT64_C(0xFFFFFFFF)))
            return std::string("\"") + name + "\" value \"" + entry.key() +
                   "\" is not a whole number from 0 to 4294967295";
        out->emplace_back(entry.key(), value);
    }
    return "";
}

// Reads the byte field `name` with its length `name`_len; absent both = the call has no such bytes.
std::string BytesField(const Json &object, const std::string &name, bool *has, uint64_t *length,
                       std::vector<uint8_t> *bytes)
{
    std::string lengthName = name + "_len";
    bool hasLength = object.contains(lengthName), hasBytes = object.contains(name);
    *has = hasLength;
    if (!hasLength && !hasBytes)
        return "";
    if (!hasLength)
        return "field \"" + name + "\" without \"" + lengthName + "\"";
    // A driver call moves at most 2^32 - 1 bytes (its lengths are 32-bit).
    std::string why = UnsignedField(object, lengthName.c_str(), UINT32_MAX, length);
    if (!why.empty())
        return why;
    std::string hex;
    why = StringField(object, name.c_str(), &hex);
    if (!why.empty())
        return why;
    if (!Unhex(hex, bytes))
        return "field \"" + name + "\" is not hex bytes";
    if (bytes->size() > *length)
        return "field \"" + name + "\" holds more bytes than \"" + lengthName + "\"";
    return "";
}

// Fills the entry field by field, so after a refusal it is partly written; DecodeCall passes a
// local one and drops it.
std::string DeviceField(const Json &entry, DeviceEntry *device)
{
    if (!entry.is_object())
        return "a device entry is not an object";
    uint64_t v;
    std::string why;
    if (!(why = UnsignedField(entry, "Flags", UINT32_MAX, &v)).empty())
        return why;
    // The narrowing loses nothing, because UnsignedField was given UINT32_MAX as its upper limit.
    // The same holds for the three fields below.
    device->Flags = static_cast<uint32_t>(v);
    if (!(why = UnsignedField(entry, "Type", UINT32_MAX, &v)).empty())
        return why;
    device->Type = static_cast<uint32_t>(v);
    if (!(why = UnsignedField(entry, "ID", UINT32_MAX, &v)).empty())
        return why;
    device->ID = static_cast<uint32_t>(v);
    if (!(why = UnsignedField(entry, "LocId", UINT32_MAX, &v)).empty())
        return why;
    device->LocId = static_cast<uint32_t>(v);
    if (!(why = UnsignedField(entry, "ftHandle", UINT64_MAX, &device->ftHandle)).empty())
        return why;
    std::string text;
    if (!(why = StringField(entry, "SerialNumber", &text)).empty())
        return why;
    if (!TextAsBytes(text, &device->SerialNumber))
        return "SerialNumber holds a character above 255";
    if (!(why = StringField(entry, "Description", &text)).empty())
        return why;
    if (!TextAsBytes(text, &device->Description))
        return "Description holds a character above 255";
    return "";
}

// Parsing runs with exceptions turned off, so malformed text yields a discarded value. Valid JSON
// that is not an object, such as 42 or [], is refused too, which lets the decoders look fields up
// by name.
bool ParseObject(const std::string &line, Json *object)
{
    *object = Json::parse(line, nullptr, false);
    return !object->is_discarded() && object->is_object();
}

}  // namespace

// The first match wins when a name occurs twice, and the output is left alone when there is none.
bool Find(const Values &values, const char *name, int64_t *value)
{
    for (const auto &entry : values)
        if (entry.first == name) {
            *value = entry.second;
            return true;
        }
    return false;
}

std::vector<std::string> FamilyCalls(const std::string &family)
{
    std::vector<std::string> calls;
    if (family == "usb3")
        calls.assign(std::begin(kD3xxCalls), std::end(kD3xxCalls));
    else if (family == "usb2")
        calls.assign(std::begin(kD2xxCalls), std::end(kD2xxCalls));
    std::vector<std::string> once;
    for (const std::string &call : calls)
        if (std::find(once.begin(), once.end(), call) == once.end())
            once.push_back(call);
    return once;
}

bool DescribePipeTransfer(const std::string &fn, const Values &args, PipeTransfer *transfer)
{
    const bool write = fn == "FT_WritePipe" || fn == "FT_WritePipeEx" || fn == "FT_WritePipeAsync";
    const bool read = fn == "FT_ReadPipe" || fn == "FT_ReadPipeEx" || fn == "FT_ReadPipeAsync";
    if (!write && !read)
        return false;
    PipeTransfer t;
    t.write = write;
    const bool byFifo = fn.find("Ex") != std::string::npos || fn.find("Async") != std::string::npos;
    int64_t where = 0;
    if (!Find(args, byFifo ? "fifo" : "pipe", &where) || !Find(args, "length", &t.length))
        return false;
    t.pipe = !byFifo ? where : where == 0 ? (write ? 0x02 : 0x82) : 0x100 + where;
    t.hasTimeout = Find(args, "timeout", &t.timeoutMs);
    Find(args, "overlapped", &t.overlapped);
    t.queued = t.overlapped != 0;
    *transfer = t;
    return true;
}

bool SameTransfer(const PipeTransfer &a, const PipeTransfer &b)
{
    return a.write == b.write && a.queued == b.queued && a.pipe == b.pipe && a.length == b.length &&
           a.overlapped == b.overlapped &&
           (!a.hasTimeout || !b.hasTimeout || a.timeoutMs == b.timeoutMs);
}

bool IsFamilyCall(const std::string &family, const std::string &fn)
{
    for (const std::string &name : FamilyCalls(family))
        if (fn == name)
            return true;
    return false;
}

std::string EncodeHeader(const Header &header)
{
    // Fields are written in the order they are assigned. Library and host go through BytesAsText
    // because dump throws on text that is not valid UTF-8; family and start are written as they
    // stand and must already be valid.
    Json line;
    line["format"] = kFormatName;
    line["version"] = kFormatVersion;
    line["family"] = header.family;
    line["library"] = BytesAsText(header.library);
    line["host"] = BytesAsText(header.host);
    line["start"] = header.start;
    line["payload_budget"] = header.payloadBudget;
    return line.dump();
}

// The result stays on one line: dump without an indent adds no line breaks and escapes those
// inside strings. DecodeRecording depends on this, as it splits the file at newlines before
// parsing.
std::string EncodeCall(const Call &call)
{
    Json line;
    line["seq"] = call.seq;
    line["t_us"] = call.timeUs;
    line["dur_us"] = call.durationUs;
    line["fn"] = call.fn;
    line["handle"] = call.handle;
    line["args"] = ValuesJson(call.args);
    line["status"] = call.status;
    // The optional parts are written only when their flag is set, and DecodeCall sets the flags
    // again from the presence of the fields. A call with a zero-length payload thus stays distinct
    // from a call with no payload.
    if (call.hasOut) {
        line["out_len"] = call.outLength;
        line["out"] = Hex(call.out);
    }
    if (call.hasIn) {
        line["in_len"] = call.inLength;
        line["in"] = Hex(call.in);
    }
    line["results"] = ValuesJson(call.results);
    if (call.hasDevices) {
        // An explicit array makes an empty device list come out as [], not as null, which
        // DecodeCall would refuse.
        Json devices = Json::array();
        for (const DeviceEntry &d : call.devices) {
            Json entry;
            entry["Flags"] = d.Flags;
            entry["Type"] = d.Type;
            entry["ID"] = d.ID;
            entry["LocId"] = d.LocId;
            entry["SerialNumber"] = BytesAsText(d.SerialNumber);
            entry["Description"] = BytesAsText(d.Description);
            entry["ftHandle"] = d.ftHandle;
            devices.push_back(entry);
        }
        line["devices"] = devices;
    }
    return line.dump();
}

std::string DecodeHeader(const std::string &line, Header *header)
{
    Json object;
    if (!ParseObject(line, &object))
        return "not a recording header (not a JSON object)";
    std::string format;
    // The format name is checked before the other fields, so an unrelated JSON file is reported as
    // no recording and not as one with a missing field.
    if (!StringField(object, "format", &format).empty() || format != kFormatName)
        return std::string("not a recording header (no \"format\": \"") + kFormatName + "\")";
    uint64_t version = 0;
    std::string why = UnsignedField(object, "version", UINT32_MAX, &version);
    if (!why.empty())
        return why;
    // The version is settled before the remaining fields are read, so a header of another version
    // gets this message even if its fields differ.
    if (version != static_cast<uint64_t>(kFormatVersion))
        return "format version " + std::to_string(version) +
               " is not supported (this bench reads version " + std::to_string(kFormatVersion) +
               ")";
    // Decoding goes into a local header that is copied out at the very end, so a refused line
    // leaves the caller's header unchanged.
    Header h;
    std::string library, host;
    if (!(why = StringField(object, "family", &h.family)).empty())
        return why;
    if (h.family != "usb3" && h.family != "usb2")
        return "family \"" + h.family + "\" is neither \"usb3\" nor \"usb2\"";
    if (!(why = StringField(object, "library", &library)).empty())
        return why;
    if (!(why = StringField(object, "host", &host)).empty())
        return why;
    if (!(why = StringField(object, "start", &h.start)).empty())
        return why;
    if (!(why = UnsignedField(object, "payload_budget", UINT64_MAX, &h.payloadBudget)).empty())
        return why;
    if (!TextAsBytes(library, &h.library) || !TextAsBytes(host, &h.host))
        return "library or host holds a character above 255";
    *header = h;
    return "";
}

std::string DecodeCall(const std::string &line, Call *call)
{
    Json object;
    if (!ParseObject(line, &object))
        return "not a JSON record (a truncated line or garbage)";
    Call c;
    uint64_t status = 0;
    std::string why;
    if (!(why = UnsignedField(object, "seq", UINT64_MAX, &c.seq)).empty())
        return why;
    if (!(why = UnsignedField(object, "t_us", kMaxRecordedMicroseconds, &c.timeUs)).empty())
        return why;
    if (!(why = UnsignedField(object, "dur_us", kMaxRecordedMicroseconds, &c.durationUs)).empty())
        return why;
    if (!(why = StringField(object, "fn", &c.fn)).empty())
        return why;
    if (!(why = UnsignedField(object, "handle", UINT64_MAX, &c.handle)).empty())
        return why;
    if (!(why = ValuesField(object, "args", false, &c.args)).empty())
        return why;
    if (!(why = UnsignedField(object, "status", UINT32_MAX, &status)).empty())
        return why;
    c.status = static_cast<uint32_t>(status);
    if (!(why = BytesField(object, "out", &c.hasOut, &c.outLength, &c.out)).empty())
        return why;
    if (!(why = BytesField(object, "in", &c.hasIn, &c.inLength, &c.in)).empty())
        return why;
    if (!(why = ValuesField(object, "results", true, &c.results)).empty())
        return why;
    auto devices = object.find("devices");
    if (devices != object.end()) {
        if (!devices->is_array())
            return "field \"devices\" is not an array";
        c.hasDevices = true;
        for (const Json &entry : *devices) {
            DeviceEntry device;
            if (!(why = DeviceField(entry, &device)).empty())
                return why;
            c.devices.push_back(device);
        }
    }
    *call = std::move(c);
    return "";
}

namespace {

// Reads the whole file into *text, refusing anything but a regular file (a folder, a device
// such as /dev/zero or a pipe could hand over endless bytes or block) and more than
// kMaxRecordingBytes. A read error (a folder opened anyway, /proc/self/mem) ends in a refusal,
// not an exception.
std::string ReadBoundedFile(const std::string &path, std::string *text)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return "cannot be opened";
    if (!std::filesystem::is_regular_file(status))
        return "is not a regular file";
    const std::string tooLarge = "holds more than " + std::to_string(kMaxRecordingBytes) + " bytes";
    if (std::filesystem::file_size(path, error) > kMaxRecordingBytes && !error)
        return tooLarge;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "cannot be opened";
    // Sizes of files under /proc are 0, so the bound is kept while reading.
    std::vector<char> piece(1 << 20);
    text->clear();
    while (file) {
        file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        size_t got = static_cast<size_t>(file.gcount());
        if (text->size() + got > kMaxRecordingBytes)
            return tooLarge;
        text->append(piece.data(), got);
    }
    if (file.bad())
        return "cannot be read";
    // A tap reserves room ahead of its lines; a host killed outright leaves the rest as zeros.
    text->erase(text->find_last_not_of('\0') + 1);
    return "";
}

std::string DecodeRecording(const std::string &text, Recording *recording)
{
    // Also catches a file of nothing but zero bytes, since ReadBoundedFile has trimmed those away.
    if (text.empty())
        return "the file is empty (no header line)";

    // Built up locally and moved out at the end, which is what keeps the caller's recording
    // untouched after a refusal.
    Recording result;
    size_t lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        ++lineNumber;
        bool terminated = end != std::string::npos;
        // The length is checked before the line is copied, and an unterminated last line is held
        // to the same limit.
        if ((terminated ? end : text.size()) - at > kMaxLineBytes)
            return "line " + std::to_string(lineNumber) + ": longer than " +
                   std::to_string(kMaxLineBytes) + " bytes";
        std::string line = text.substr(at, terminated ? end - at : std::string::npos);
        at = terminated ? end + 1 : text.size();
        // Accepts files whose line ends became CR LF. A blank line is not skipped: it reaches the
        // decoder empty and is refused.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (lineNumber == 1) {
            // A cut-off header is refused, unlike a cut-off call line, because the family it names
            // is needed to check the calls.
            if (!terminated)
                return where + "the header line is incomplete";
            std::string why = DecodeHeader(line, &result.header);
            if (!why.empty())
                return where + why;
            continue;
        }
        if (!terminated) {
            // The host stopped while this line was being written: the call in flight is lost.
            result.cutShort = true;
            break;
        }
        Call call;
        std::string why = DecodeCall(line, &call);
        if (!why.empty())
            return where + why;
        if (!IsFamilyCall(result.header.family, call.fn))
            return where + "\"" + call.fn + "\" is not a " + result.header.family + " driver call";
        uint64_t expected = result.calls.size() + 1;
        if (call.seq != expected)
            return where + "record " + std::to_string(call.seq) + " where record " +
                   std::to_string(expected) + " belongs (lines lost or reordered)";
        result.calls.push_back(std::move(call));
    }
    *recording = std::move(result);
    return "";
}

}  // namespace

std::string ReadRecording(const std::string &path, Recording *recording)
{
    // The whole text and the decoded calls are in memory together, so a large file can exhaust it.
    // Both catches turn exceptions into a reason; bad_alloc comes first because it derives from
    // std::exception.
    try {
        std::string text;
        std::string why = ReadBoundedFile(path, &text);
        if (!why.empty())
            return why;
        return DecodeRecording(text, recording);
    } catch (const std::bad_alloc &) {
        return "does not fit in memory";
    } catch (const std::exception &error) {
        return std::string("cannot be read (") + error.what() + ")";
    }
}

}  // namespace recording
