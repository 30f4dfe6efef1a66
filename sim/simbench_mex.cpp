// The control plug-in `simbench`: sets up and inspects the simulated bench from the host
// (CONTROL.md). The first argument names the verb, found in one table (kVerbs) with the counts
// of arguments and outputs it takes. Bad verbs and arguments raise "simbench:..." host errors. A
// host error never leaves while the bench lock is held: each verb gathers what it needs under the
// lock, lets go, and only then builds outputs or raises.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "bench.h"
#include "control_verbs.h"
#include "simbench.h"

using simbench::Bench;
using simbench::Family;

namespace simbench {

namespace {

// A refusal on its way to the plug-in's boundary, where it becomes the host error: raised there,
// outside every verb, no lock or half-built value of ours is in the way of the host's unwinding.
struct ControlFailure {
    // The host's error identifier, such as simbench:badArgument, kept apart from the text because
    // the two go to mexErrMsgIdAndTxt as separate arguments.
    std::string id;
    std::string message;
};

}  // namespace

// Does not return. Callers rely on that and go straight on after a failed check, as if the check
// had passed.
void ControlError(const char *id, const std::string &message) { throw ControlFailure{id, message}; }

// Counts exclude the verb: simbench('get', name) arrives with nrhs = 2 and is compared as 1. A
// verb with a fixed count passes the same number twice, and the message then shows one number
// instead of a range.
void NeedArguments(const char *verb, int nrhs, int least, int most)
{
    // nrhs counts the verb itself.
    if (nrhs - 1 < least || nrhs - 1 > most) {
        std::string want = least == most ? std::to_string(least)
                                         : std::to_string(least) + " to " + std::to_string(most);
        ControlError("simbench:badArgument", std::string(verb) + " takes " + want +
                                                 " argument(s) after the verb, not " +
                                                 std::to_string(nrhs - 1));
    }
}

// nlhs is 0 when the caller assigns nothing, so only too many outputs are refused here.
void NeedOutputs(const char *verb, int nlhs, int most)
{
    if (nlhs > most)
        ControlError("simbench:badArgument", std::string(verb) + " gives " + std::to_string(most) +
                                                 " output(s), not " + std::to_string(nlhs));
}

namespace {

// One character of a char array as its code. The host's own width counts, not the header's: the
// Windows build declares mxChar as Octave's 8-bit char, but MATLAB's characters are 16 bits.
#ifdef FTBRIDGE_HOST_CHAR16
using HostChar = uint16_t;
#else
using HostChar = std::make_unsigned_t<mxChar>;
#endif

// The pointer goes through void because mxChar may not have the same width as HostChar. HostChar
// is unsigned, so an 8-bit code such as 233 stays 233 and does not turn negative, which would fail
// the check against 255 in TextArgument.
const HostChar *HostChars(const mxArray *value)
{
    return static_cast<const HostChar *>(static_cast<const void *>(mxGetChars(value)));
}

}  // namespace

// Turns a char array into one byte per character. Codes up to 255 are kept as they are, zero
// included, so the result can also carry raw bytes, which BytesArgument makes use of.
std::string TextArgument(const char *verb, const mxArray *value, const char *what, const char *id)
{
    // An empty char array passes whatever its shape, so a 5-by-0 array gives an empty string; more
    // than one row is refused only when there are characters in it.
    if (!mxIsChar(value) || (mxGetM(value) > 1 && mxGetNumberOfElements(value) > 0))
        ControlError(id, std::string(verb) + ": " + what + " must be a char row");
    const HostChar *chars = HostChars(value);
    size_t n = mxGetNumberOfElements(value);
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        unsigned code = chars[i];
        if (code > 255)
            ControlError(id, std::string(verb) + ": " + what + " holds a character above 255");
        text.push_back(static_cast<char>(code));
    }
    return text;
}

// Takes logicals as well as numbers, so true can stand for 1. NaN and infinities get through, and
// a caller that cannot use them must check the value, as IntegerArgument does.
double ScalarArgument(const char *verb, const mxArray *value, const char *what, const char *id)
{
    if (!(mxIsNumeric(value) || mxIsLogical(value)) || mxIsComplex(value) ||
        mxGetNumberOfElements(value) != 1)
        ControlError(id, std::string(verb) + ": " + what + " must be a real numeric scalar");
    return mxGetScalar(value);
}

int64_t IntegerArgument(const char *verb, const mxArray *value, const char *what, double low,
                        double high, const char *id)
{
    double v = ScalarArgument(verb, value, what, id);
    // The range test is written as a negation because every comparison with NaN is false, so NaN
    // is refused too. Infinities fail the bounds, and 1.5 fails the comparison with its floor, 1.
    if (!(v >= low && v <= high) || v != std::floor(v)) {
        char range[96];
        std::snprintf(range, sizeof range, "a whole number from %.0f to %.0f", low, high);
        ControlError(id, std::string(verb) + ": " + what + " must be " + range);
    }
    // Well defined only because the value has passed the bounds, so low and high must themselves
    // fit in an int64_t.
    return static_cast<int64_t>(v);
}

std::string BytesArgument(const char *verb, const mxArray *value, const char *what)
{
    if (mxIsChar(value))
        return TextArgument(verb, value, what);
    // A sparse array holds only its non-zero elements, so it cannot be read element by element.
    if (!mxIsNumeric(value) || mxIsComplex(value) || mxIsSparse(value))
        ControlError("simbench:badArgument",
                     std::string(verb) + ": " + what + " must be char, uint8 or []");
    // Runs before the element class is looked at, so [] gives no bytes although it is a double
    // array.
    if (mxIsEmpty(value))
        return std::string();
    std::string bytes;
    size_t n = mxGetNumberOfElements(value);
    for (size_t i = 0; i < n; ++i) {
        double v;
        // Only uint8 and double elements are read. The last branch throws, so v is set whenever
        // the test below is reached.
        if (mxIsUint8(value))
            v = static_cast<const uint8_t *>(mxGetData(value))[i];
        else if (mxIsDouble(value))
            v = mxGetPr(value)[i];
        else
            ControlError("simbench:badArgument",
                         std::string(verb) + ": " + what + " must be char, uint8 or double");
        if (!(v >= 0 && v <= 255) || v != std::floor(v))
            ControlError("simbench:badArgument",
                         std::string(verb) + ": " + what + " must hold byte values 0 to 255");
        // Goes through uint8_t first so that values above 127 keep their bit pattern where char is
        // signed: 200 is stored as the byte 0xC8.
        bytes.push_back(static_cast<char>(static_cast<uint8_t>(v)));
    }
    return bytes;
}

// Checks a 1-based device number against the present list and returns it still 1-based, ready for
// the control calls.
size_t DeviceArgument(const char *verb, int family, const mxArray *value)
{
    Bench &bench = TheBench();
    size_t count;
    {
        // The inner block drops the lock before anything below can raise. The list may change
        // after that, so the count serves for a clear message, and the register calls look the
        // device up again under their own lock.
        std::lock_guard<std::mutex> lock(bench.mutex);
        count = bench.Devices(family == SIMBENCH_USB2 ? Family::Usb2 : Family::Usb3).size();
    }
    // Handled apart because the range check would otherwise report a range from 1 to 0.
    if (count == 0)
        ControlError(kNoDevice, std::string(verb) + ": the " +
                                    (family == SIMBENCH_USB2 ? "usb2" : "usb3") +
                                    " device list is empty");
    return static_cast<size_t>(
        IntegerArgument(verb, value, "device", 1, static_cast<double>(count)));
}

// Turns a control call's -1 into a host error. It must follow that call directly on the same
// thread, since simbench_last_error keeps only the latest reason of each thread.
void CheckControl(const char *verb, int result, const char *id)
{
    if (result != 0)
        ControlError(id, std::string(verb) + ": " + simbench_last_error());
}

}  // namespace simbench

namespace {

using simbench::CheckControl;
using simbench::ControlError;
using simbench::DeviceArgument;
using simbench::IntegerArgument;
using simbench::NeedArguments;
using simbench::ScalarArgument;
using simbench::TextArgument;

// Converts the caller's text into the Family value used by the bench; anything ParseFamily does
// not accept is quoted back in the error.
Family FamilyArgument(const char *verb, const mxArray *value)
{
    std::string text = TextArgument(verb, value, "family");
    Family family;
    if (!simbench::ParseFamily(text.c_str(), &family))
        ControlError("simbench:badArgument",
                     std::string(verb) + ": family must be 'usb3' or 'usb2', not '" + text + "'");
    return family;
}

// Translates the bench's enumeration to the number the C calls expect, so that a verb can go
// through simbench.h.
int CFamily(Family family) { return family == Family::Usb3 ? SIMBENCH_USB3 : SIMBENCH_USB2; }

mxArray *Scalar(double value) { return mxCreateDoubleScalar(value); }

// An empty list gives a 1-by-0 row. The copy is then skipped, because an empty vector may have no
// storage to point at.
mxArray *DoubleRow(const std::vector<double> &values)
{
    mxArray *row = mxCreateDoubleMatrix(1, values.size(), mxREAL);
    if (!values.empty())
        std::memcpy(mxGetPr(row), values.data(), values.size() * sizeof(double));
    return row;
}

// Like DoubleRow, but the result stays uint8 in the host and bytes may be null when count is 0.
mxArray *ByteRow(const uint8_t *bytes, size_t count)
{
    mxArray *row = mxCreateNumericMatrix(1, count, mxUINT8_CLASS, mxREAL);
    if (count)
        std::memcpy(mxGetData(row), bytes, count);
    return row;
}

// ---- devices ----

const char *const kDeviceFields[] = {"Description", "SerialNumber", "Flags", "Type",
                                     "ID",          "LocId",        "Open"};

// A field that makes no sense refuses the whole layout, like a layout that fails its checks.
constexpr const char *kBadDevice = "simbench:badDevice";

// A double holds every 32-bit whole number exactly, so nothing is lost between the host's value
// and the field. The device number only serves the message.
uint32_t Word32Field(const mxArray *value, const char *field, size_t k)
{
    std::string what = std::string("field ") + field + " of device " + std::to_string(k);
    return static_cast<uint32_t>(
        IntegerArgument("devices", value, what.c_str(), 0, 4294967295.0, kBadDevice));
}

// Replaces a family's device list as a whole. Every field is read and checked into layouts first,
// so an error in the third device leaves the bench as it was.
void VerbDevices(int, mxArray *[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("devices", nrhs, 2, 2);
    Family family = FamilyArgument("devices", prhs[1]);
    const mxArray *list = prhs[2];
    std::vector<simbench::DeviceLayout> layouts;
    if (mxIsStruct(list)) {
        int fields = mxGetNumberOfFields(list);
        // Looks at the field names before any value, so a misspelt name is reported and not
        // silently replaced by a default. The comparison is case-sensitive: 'flags' is unknown,
        // 'Flags' is known.
        for (int f = 0; f < fields; ++f) {
            const char *name = mxGetFieldNameByNumber(list, f);
            bool known = false;
            for (const char *field : kDeviceFields)
                known = known || std::strcmp(name, field) == 0;
            if (!known)
                ControlError(kBadDevice,
                             std::string("devices: unknown field '") + name +
                                 "' (fields: Description, SerialNumber, Flags, Type, ID, LocId, "
                                 "Open)");
        }
        size_t n = mxGetNumberOfElements(list);
        for (size_t i = 0; i < n; ++i) {
            size_t k = i + 1;
            // Starts from the defaults for this position. A field that is absent or [] leaves its
            // default in place, so a caller names only what should differ.
            simbench::DeviceLayout layout = simbench::DefaultLayout(family, k);
            const std::string device = " of device " + std::to_string(k);
            const mxArray *v;
            // For the text fields an empty char array is a real value and clears the text, while
            // [] means that the default stays. That is why an empty value is skipped only when it
            // is not char.
            if ((v = mxGetField(list, i, "Description")) && !(mxIsEmpty(v) && !mxIsChar(v)))
                layout.description =
                    TextArgument("devices", v, ("field Description" + device).c_str(), kBadDevice);
            if ((v = mxGetField(list, i, "SerialNumber")) && !(mxIsEmpty(v) && !mxIsChar(v)))
                layout.serialNumber =
                    TextArgument("devices", v, ("field SerialNumber" + device).c_str(), kBadDevice);
            if ((v = mxGetField(list, i, "Flags")) && !mxIsEmpty(v))
                layout.flags = Word32Field(v, "Flags", k);
            if ((v = mxGetField(list, i, "Type")) && !mxIsEmpty(v))
                layout.type = Word32Field(v, "Type", k);
            if ((v = mxGetField(list, i, "ID")) && !mxIsEmpty(v))
                layout.id = Word32Field(v, "ID", k);
            if ((v = mxGetField(list, i, "LocId")) && !mxIsEmpty(v))
                layout.locId = Word32Field(v, "LocId", k);
            // Accepts 0, 1 and logical values, since IntegerArgument reads logicals as numbers.
            if ((v = mxGetField(list, i, "Open")) && !mxIsEmpty(v))
                layout.open = IntegerArgument("devices", v, ("field Open" + device).c_str(), 0, 1,
                                              kBadDevice) != 0;
            // Reached only when all fields of this device were accepted. A struct array without
            // elements never gets here and gives an empty list, like [].
            layouts.push_back(layout);
        }
    } else if (!(mxIsDouble(list) && mxIsEmpty(list))) {
        ControlError(kBadDevice, "devices: the list must be a struct array or []");
    }
    std::string why;
    {
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        // The layout as a whole can still be refused here. The reason is kept in a string declared
        // outside the block, so it outlives the lock.
        why = bench.SetDevices(family, layouts);
    }
    if (!why.empty())
        ControlError(kBadDevice, "devices: " + why);
}

// ---- settings ----

void VerbSet(int, mxArray *[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("set", nrhs, 2, 2);
    std::string name = TextArgument("set", prhs[1], "setting name");
    double value = ScalarArgument("set", prhs[2], "value");
    std::string why;
    {
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        why = bench.Set(name, value);
    }
    if (!why.empty())
        ControlError("simbench:badSetting", "set: " + why);
}

void VerbGet(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("get", nrhs, 1, 1);
    std::string name = TextArgument("get", prhs[1], "setting name");
    double value = 0;
    // Carried out of the locked block so that the unknown-name error is raised after the lock is
    // gone.
    bool known;
    {
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        known = simbench::GetSetting(bench.settings, name, &value);
    }
    if (!known)
        ControlError("simbench:badSetting", "get: unknown setting '" + name + "'");
    plhs[0] = Scalar(value);
}

// ---- faults ----

void VerbFault(int, mxArray *[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("fault", nrhs, 4, 5);
    Family family = FamilyArgument("fault", prhs[1]);
    std::string fname = TextArgument("fault", prhs[2], "fname");
    // The limit is 2^53, up to which a double can hold every whole number, so k arrives exactly as
    // the caller wrote it.
    int64_t k = IntegerArgument("fault", prhs[3], "k", 1, 9007199254740992.0);
    int64_t status = IntegerArgument("fault", prhs[4], "status", 0, 4294967295.0);
    bool always = false;
    // prhs[5] exists only when nrhs is at least 6, that is with five arguments after the verb.
    // Without a mode the fault is armed once.
    if (nrhs > 5) {
        std::string mode = TextArgument("fault", prhs[5], "mode");
        if (mode == "always")
            always = true;
        else if (mode != "once")
            ControlError("simbench:badArgument",
                         "fault: mode must be 'once' or 'always', not '" + mode + "'");
    }
    // The call name has not been checked yet: simbench_fault looks it up, and its reason comes
    // back through CheckControl.
    CheckControl("fault", simbench_fault(CFamily(family), fname.c_str(), static_cast<uint64_t>(k),
                                         static_cast<uint32_t>(status), always));
}

void VerbFired(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("fired", nrhs, 2, 2);
    Family family = FamilyArgument("fired", prhs[1]);
    std::string fname = TextArgument("fired", prhs[2], "fname");
    // simbench_fired answers 0 for a name it does not know, so a typo would look like a fault that
    // never fired. Checking the name first makes it an error.
    if (simbench::CallNumber(family, fname.c_str()) < 0)
        ControlError("simbench:badArgument", "fired: '" + fname + "' is not a " +
                                                 simbench::FamilyName(family) + " driver call");
    plhs[0] = Scalar(static_cast<double>(simbench_fired(CFamily(family), fname.c_str())));
}

void VerbTamper(int, mxArray *[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("tamper", nrhs, 4, 5);
    Family family = FamilyArgument("tamper", prhs[1]);
    int64_t k = IntegerArgument("tamper", prhs[2], "k", 1, 9007199254740992.0);
    std::string how = TextArgument("tamper", prhs[3], "kind");
    if (how == "truncate") {
        NeedArguments("tamper", nrhs, 4, 4);
        int64_t bytes = IntegerArgument("tamper", prhs[4], "nbytes", 0, 4294967295.0);
        CheckControl("tamper", simbench_tamper_read(CFamily(family), static_cast<uint64_t>(k), 1,
                                                    static_cast<uint32_t>(bytes), 0));
    } else if (how == "xor") {
        NeedArguments("tamper", nrhs, 5, 5);
        int64_t word = IntegerArgument("tamper", prhs[4], "word", 0, 2147483647.0);
        int64_t mask = IntegerArgument("tamper", prhs[5], "mask", 0, 65535);
        CheckControl("tamper", simbench_tamper_read(CFamily(family), static_cast<uint64_t>(k), 0,
                                                    static_cast<uint32_t>(word),
                                                    static_cast<uint16_t>(mask)));
    } else if (how == "short_write") {
        NeedArguments("tamper", nrhs, 4, 4);
        if (family != Family::Usb2)
            ControlError("simbench:badArgument",
                         "tamper: 'short_write' is a USB 2 write (FT_Write)");
        simbench::Tamper tamper;
        tamper.family = family;
        tamper.k = static_cast<uint64_t>(k);
        tamper.write = true;
        tamper.bytes =
            static_cast<uint32_t>(IntegerArgument("tamper", prhs[4], "nbytes", 0, 4294967295.0));
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        bench.ArmTamper(tamper);
    } else {
        ControlError("simbench:badArgument",
                     "tamper: kind must be 'truncate', 'xor' or 'short_write', not '" + how + "'");
    }
}

// ---- unplug ----

void VerbUnplug(int, mxArray *[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("unplug", nrhs, 2, 4);
    Family family = FamilyArgument("unplug", prhs[1]);
    size_t device = DeviceArgument("unplug", CFamily(family), prhs[2]);
    Bench &bench = simbench::TheBench();
    if (nrhs == 2) {
        std::lock_guard<std::mutex> lock(bench.mutex);
        bench.Unplug(family, device);
        return;
    }
    NeedArguments("unplug", nrhs, 4, 4);
    std::string fname = TextArgument("unplug", prhs[3], "fname");
    int call = simbench::CallNumber(family, fname.c_str());
    if (call < 0)
        ControlError("simbench:badArgument", "unplug: '" + fname + "' is not a " +
                                                 simbench::FamilyName(family) + " driver call");
    simbench::ScheduledUnplug unplug;
    unplug.family = family;
    unplug.call = static_cast<uint8_t>(call);
    unplug.k =
        static_cast<uint64_t>(IntegerArgument("unplug", prhs[4], "k", 1, 9007199254740992.0));
    unplug.device = device;
    std::lock_guard<std::mutex> lock(bench.mutex);
    bench.ScheduleUnplug(unplug);
}

// ---- device state ----

void VerbRegister(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("register", nrhs, 3, 4);
    Family family = FamilyArgument("register", prhs[1]);
    size_t device = DeviceArgument("register", CFamily(family), prhs[2]);
    int64_t address = IntegerArgument("register", prhs[3], "address", 0, 65535);
    // A fourth argument turns the read into a write. The two forms differ in outputs, which the
    // verb table cannot express: it allows one output, so the write refuses it here.
    if (nrhs > 4) {
        int64_t value = IntegerArgument("register", prhs[4], "value", 0, 65535);
        if (nlhs > 0)
            ControlError("simbench:badArgument", "register: setting returns nothing");
        CheckControl("register",
                     simbench_register_set(CFamily(family), device, static_cast<uint32_t>(address),
                                           static_cast<uint16_t>(value)));
        return;
    }
    uint16_t value = 0;
    CheckControl("register", simbench_register_get(CFamily(family), device,
                                                   static_cast<uint32_t>(address), &value));
    // Set even when the caller asked for no output, since plhs has room for one value that the
    // host can show as ans.
    plhs[0] = Scalar(value);
}

// 2^24 values per call: far beyond any FIFO or window, and beyond what a test's stream collects
// in a few seconds at the rates it sets, however a loaded machine stretches its pauses.
constexpr double kMaxPatternCount = 16777216;

// A stream position: a uint64 or int64 scalar as it is (all 64 bits), any other real scalar as
// a whole number up to 2^53, beyond which a double no longer names one position.
uint64_t PositionArgument(const char *verb, const mxArray *value, const char *what)
{
    mxClassID kind = mxGetClassID(value);
    if ((kind == mxUINT64_CLASS || kind == mxINT64_CLASS) && !mxIsComplex(value) &&
        mxGetNumberOfElements(value) == 1) {
        int64_t bits;
        std::memcpy(&bits, mxGetData(value), sizeof bits);
        if (kind == mxINT64_CLASS && bits < 0)
            ControlError("simbench:badArgument",
                         std::string(verb) + ": " + what + " must not be negative");
        return static_cast<uint64_t>(bits);
    }
    return static_cast<uint64_t>(IntegerArgument(verb, value, what, 0, 9007199254740992.0));
}

void VerbPattern(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("pattern", nrhs, 3, 3);
    if (nlhs > 4)
        ControlError("simbench:badArgument", "pattern gives at most 4 rows");
    uint32_t setup =
        static_cast<uint32_t>(IntegerArgument("pattern", prhs[1], "setup", 0, 4294967295.0));
    uint64_t first = PositionArgument("pattern", prhs[2], "first");
    size_t count =
        static_cast<size_t>(IntegerArgument("pattern", prhs[3], "count", 0, kMaxPatternCount));
    if (count > 0 && first + (count - 1) < first)
        ControlError("simbench:badArgument", "pattern: entries run to 2^64 - 1 at most");
    std::vector<uint16_t> rows[4];
    for (auto &row : rows)
        row.resize(count);
    simbench_pattern(setup, first, count, rows[0].data(), rows[1].data(), rows[2].data(),
                     rows[3].data());
    int outputs = nlhs < 1 ? 1 : nlhs;
    for (int k = 0; k < outputs; ++k) {
        plhs[k] = mxCreateDoubleMatrix(1, count, mxREAL);
        double *out = mxGetPr(plhs[k]);
        for (size_t i = 0; i < count; ++i)
            out[i] = rows[k][i];
    }
}

void VerbBlockPattern(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("block_pattern", nrhs, 4, 4);
    uint16_t p0 = static_cast<uint16_t>(IntegerArgument("block_pattern", prhs[1], "p0", 0, 65535));
    uint32_t first =
        static_cast<uint32_t>(IntegerArgument("block_pattern", prhs[2], "first", 0, 4294967295.0));
    size_t count = static_cast<size_t>(
        IntegerArgument("block_pattern", prhs[3], "count", 0, kMaxPatternCount));
    uint16_t p3 = static_cast<uint16_t>(IntegerArgument("block_pattern", prhs[4], "p3", 0, 65535));
    // The same limit as in VerbPattern: the last position is first + count - 1 and must not pass
    // 2^32 - 1, or the position would wrap to 0.
    if (uint64_t{first} + count > 4294967296.0)
        ControlError("simbench:badArgument", "block_pattern: positions run to 2^32 - 1 at most");
    std::vector<uint16_t> samples(count);
    simbench_block_pattern(p0, first, count, p3, samples.data());
    // The samples are widened to double for the host, which holds every 16-bit value exactly.
    plhs[0] = mxCreateDoubleMatrix(1, count, mxREAL);
    double *out = mxGetPr(plhs[0]);
    for (size_t i = 0; i < count; ++i)
        out[i] = samples[i];
}

void VerbSent(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("sent", nrhs, 1, 1);
    size_t device = DeviceArgument("sent", SIMBENCH_USB3, prhs[1]);
    uint64_t entries = 0, made = 0;
    double seconds = 0;
    CheckControl("sent", simbench_sent(device, &entries, &seconds, &made), simbench::kNoDevice);
    const char *names[] = {"entries", "cpu_seconds", "made"};
    mxArray *s = mxCreateStructMatrix(1, 1, 3, names);
    mxSetField(s, 0, "entries", mxCreateDoubleScalar(static_cast<double>(entries)));
    mxSetField(s, 0, "cpu_seconds", mxCreateDoubleScalar(seconds));
    mxSetField(s, 0, "made", mxCreateDoubleScalar(static_cast<double>(made)));
    plhs[0] = s;
}

// ---- transcript ----

void VerbTranscript(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("transcript", nrhs, 1, 1);
    Family family = FamilyArgument("transcript", prhs[1]);
    // Owned copies, filled under a single hold of the lock, so all elements belong to one moment
    // and the host arrays can be built after it is released.
    std::vector<simbench::TranscriptEntry> calls;
    {
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        const simbench::Transcript &transcript = bench.TranscriptOf(family);
        calls.resize(transcript.Size());
        for (size_t i = 0; i < calls.size(); ++i) {
            const simbench::CallRecord &r = transcript.At(i);
            calls[i].fn = simbench::CallName(family, r.call);
            calls[i].record = r;
            // The bytes must be copied here, because the pointer leads into the transcript and may
            // go stale once the lock is released. A null result leaves the vector empty.
            if (const uint8_t *out = transcript.Bytes(r.outAt, r.outKept))
                calls[i].out.assign(out, out + r.outKept);
            if (const uint8_t *in = transcript.Bytes(r.inAt, r.inKept))
                calls[i].in.assign(in, in + r.inKept);
        }
    }
    plhs[0] = simbench::TranscriptArray(calls);
}

void VerbWire(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    // Reads prhs[1] without a count check of its own, relying on the table's 1 to 1 having been
    // enforced by RunVerb.
    Family family = FamilyArgument("wire", prhs[1]);
    std::vector<uint8_t> wire;
    {
        Bench &bench = simbench::TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        wire = bench.Wire(family);
    }
    plhs[0] = ByteRow(wire.data(), wire.size());
}

void VerbDropped(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    Family family = FamilyArgument("dropped", prhs[1]);
    // The counter becomes a double, exact up to 2^53. As in VerbWire, the table has already made
    // sure that prhs[1] exists.
    plhs[0] = Scalar(static_cast<double>(simbench_dropped(CFamily(family))));
}

// ---- the verbs ----

// A verb's arguments after the verb (its own checks may be finer) and the outputs it gives at
// most (-1: the verb checks its outputs itself); the table checks both before the verb runs.
struct Verb {
    const char *name;
    // Both limits leave out the verb itself, as NeedArguments does, so they can be handed to it
    // unchanged.
    int leastArguments;
    int mostArguments;
    int mostOutputs;
    // Receives the host's arrays unshifted: prhs[0] is still the verb, and its own arguments begin
    // at prhs[1].
    void (*run)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
};

// This and the two wrappers below only adapt control calls without parameters to the signature the
// table needs.
void VerbReset(int, mxArray *[], int, const mxArray *[]) { simbench_reset(); }

void VerbClearFaults(int, mxArray *[], int, const mxArray *[]) { simbench_clear_faults(); }

void VerbClearTranscript(int, mxArray *[], int, const mxArray *[]) { simbench_clear_transcript(); }

const Verb kVerbs[] = {
    {"reset", 0, 0, 0, VerbReset},
    {"devices", 2, 2, 0, VerbDevices},
    {"set", 2, 2, 0, VerbSet},
    {"get", 1, 1, 1, VerbGet},
    {"fault", 4, 5, 0, VerbFault},
    {"fired", 2, 2, 1, VerbFired},
    {"clear_faults", 0, 0, 0, VerbClearFaults},
    {"tamper", 4, 5, 0, VerbTamper},
    {"unplug", 2, 4, 0, VerbUnplug},
    {"register", 3, 4, 1, VerbRegister},
    {"pattern", 3, 3, -1, VerbPattern},
    {"block_pattern", 4, 4, 1, VerbBlockPattern},
    {"sent", 1, 1, 1, VerbSent},
    {"transcript", 1, 1, 1, VerbTranscript},
    {"clear_transcript", 0, 0, 0, VerbClearTranscript},
    {"dropped", 1, 1, 1, VerbDropped},
    {"wire", 1, 1, 1, VerbWire},
    {"reply", 2, 3, -1, simbench::VerbReply},
    {"stale", 2, 3, -1, simbench::VerbStale},
    {"queued", 1, 1, 1, simbench::VerbQueued},
    {"bridge", 1, 1, 1, simbench::VerbBridge},
    {"replay", 2, 3, 0, simbench::VerbReplay},
    {"replay_status", 1, 1, 1, simbench::VerbReplayStatus},
    {"load_recording", 1, 1, 2, simbench::VerbLoadRecording},
};

}  // namespace

// Builds the host's struct array from owned copies, so it needs no lock and must not be called
// with one held: the mx functions may raise a host error.
mxArray *simbench::TranscriptArray(const std::vector<TranscriptEntry> &calls)
{
    // The names here, the 10 passed below and the mxSetField calls in the loop must agree, so a
    // new field means a change in all three places.
    const char *fields[] = {"fn", "handle", "status", "args",       "out",
                            "in", "repeat", "time",   "out_length", "in_length"};
    size_t n = calls.size();
    // An empty transcript gives a 0-by-0 struct array that still has its fields, otherwise the
    // result is a 1-by-n row.
    mxArray *t = mxCreateStructMatrix(n ? 1 : 0, n, 10, fields);
    for (size_t i = 0; i < n; ++i) {
        const simbench::CallRecord &c = calls[i].record;
        // mxSetField stores the array itself without copying it, so each value must be freshly
        // made and not used for a second field.
        mxSetField(t, i, "fn", mxCreateString(calls[i].fn.c_str()));
        // Handles are 64 bits wide in the record but become doubles here, which are exact only up
        // to 2^53.
        mxSetField(t, i, "handle", Scalar(static_cast<double>(c.handle)));
        mxSetField(t, i, "status", Scalar(c.status));
        // Only the argCount values in use are passed on, so the length of the row tells how many
        // arguments the call had.
        mxSetField(t, i, "args", DoubleRow(std::vector<double>(c.args, c.args + c.argCount)));
        mxSetField(t, i, "out", ByteRow(calls[i].out.data(), calls[i].out.size()));
        mxSetField(t, i, "in", ByteRow(calls[i].in.data(), calls[i].in.size()));
        mxSetField(t, i, "repeat", Scalar(static_cast<double>(c.repeat)));
        mxSetField(t, i, "time", Scalar(static_cast<double>(c.timeUs)));
        mxSetField(t, i, "out_length", Scalar(c.outLength));
        mxSetField(t, i, "in_length", Scalar(c.inLength));
    }
    return t;
}

namespace {

// Finds the verb, checks outputs and then arguments against its row, and runs it. Failures leave
// as exceptions for mexFunction to translate.
void RunVerb(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    // Must come first, since prhs[0] does not exist when the host passes no arguments.
    if (nrhs < 1)
        ControlError("simbench:badArgument",
                     "the first argument names a verb (see sim/CONTROL.md)");
    std::string verbText = TextArgument("verb", prhs[0], "the verb");
    for (const Verb &verb : kVerbs) {
        if (verbText != verb.name)
            continue;
        // Verbs that give nothing refuse an output, so a typo such as x = simbench('rest')
        // cannot pass silently.
        if (verb.mostOutputs == 0 && nlhs > 0)
            ControlError("simbench:badArgument", verbText + " returns nothing");
        // A limit of -1 passes both output tests, which leaves the decision to the verb.
        if (verb.mostOutputs > 0)
            simbench::NeedOutputs(verb.name, nlhs, verb.mostOutputs);
        // Verbs may index prhs up to their least count without looking at nrhs, because nothing
        // runs before this check has passed.
        NeedArguments(verb.name, nrhs, verb.leastArguments, verb.mostArguments);
        verb.run(nlhs, plhs, nrhs, prhs);
        return;
    }
    // Reached only when no row matched, since a match returns from inside the loop.
    ControlError("simbench:unknownVerb", "unknown verb '" + verbText + "'");
}

}  // namespace

// Every exception of the bench's own code ends here as a host error: one that left a plug-in
// would take the host down. Our own refusals and the kinds the C++ library throws are caught by
// name, not as std::exception: Octave's own errors, Ctrl-C and exit are std::exceptions too, and
// must pass through untouched.
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    // The identifier for failures of the C++ library. The handlers for those set only the message,
    // while a refusal or lack of memory replaces the identifier too.
    std::string id = "simbench:internal";
    std::string message;
    try {
        RunVerb(nlhs, plhs, nrhs, prhs);
        return;
    } catch (const simbench::ControlFailure &failure) {
        id = failure.id;
        message = failure.message;
    } catch (const std::bad_alloc &) {
        id = "simbench:outOfMemory";
        // A fixed text, unlike the other handlers, which append what the exception says.
        message = "the bench ran out of memory";
    } catch (const std::ios_base::failure &error) {
        // Comes before std::system_error because the C++ standard has derived it from that class
        // since C++11, and a handler for the base placed first would catch it.
        message = std::string("the bench failed: ") + error.what();
    } catch (const std::system_error &error) {
        message = std::string("the bench failed: ") + error.what();
    } catch (const std::logic_error &error) {
        // Covers the standard library's argument and range errors, such as std::out_of_range and
        // std::length_error, which derive from this class.
        message = std::string("the bench failed: ") + error.what();
    }
    // The host copies the text before it unwinds, so local strings are safe here.
    mexErrMsgIdAndTxt(id.c_str(), "%s", message.c_str());
}
