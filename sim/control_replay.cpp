// The control plug-in's recording verbs (CONTROL.md): load_recording reads a tap's recording as a
// transcript, replay makes a family's stand-in answer from one, replay_status tells how far the
// replay got. A recording is read and checked whole before anything changes: a refused file
// raises "simbench:badRecording" and leaves the bench as it was.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "control_verbs.h"
#include "recording.h"
#include "replay.h"

namespace simbench {

namespace {

// Each verb turns its MATLAB arguments into checked C++ values, does its work and builds its
// result as mxArrays. Both verbs that take a file read it through one helper, so an unreadable
// recording is refused alike. Replaying and asking for status touch the shared bench and hold its
// mutex just for that step, while loading a transcript works from the file alone and takes no
// lock.
constexpr const char *kBadRecording = "simbench:badRecording";

// An empty reason from ReadRecording means success; any other text goes into the error behind the
// verb and file name.
recording::Recording ReadOrRefuse(const char *verb, const std::string &file)
{
    recording::Recording loaded;
    std::string why = recording::ReadRecording(file, &loaded);
    if (!why.empty())
        ControlError(kBadRecording, std::string(verb) + ": '" + file + "' " + why);
    return loaded;
}

// Relies on ControlError not returning: `family` has no value when ParseFamily fails.
Family FamilyOf(const char *verb, const mxArray *value)
{
    std::string text = TextArgument(verb, value, "family");
    Family family;
    if (!ParseFamily(text.c_str(), &family))
        ControlError(kBadArgument,
                     std::string(verb) + ": family must be 'usb3' or 'usb2', not '" + text + "'");
    return family;
}

ReplayOptions OptionsArgument(const mxArray *value)
{
    ReplayOptions options;
    if (!mxIsStruct(value) || mxGetNumberOfElements(value) != 1)
        ControlError(kBadArgument, "replay: options must be a 1x1 struct");
    // Names are checked before any value is read, so a misspelt option is refused instead of
    // silently leaving the default. A struct without fields passes and keeps the defaults.
    for (int f = 0; f < mxGetNumberOfFields(value); ++f) {
        const char *name = mxGetFieldNameByNumber(value, f);
        if (std::strcmp(name, "honour_times") != 0)
            ControlError(kBadArgument, std::string("replay: unknown option '") + name +
                                           "' (options: honour_times)");
    }
    const mxArray *honour = mxGetField(value, 0, "honour_times");
    // mxGetField gives null for an absent field, which keeps the default.
    if (honour)
        options.honourTimes = IntegerArgument("replay", honour, "option honour_times", 0, 1) != 0;
    return options;
}

}  // namespace

void VerbReplay(int, mxArray *[], int nrhs, const mxArray *prhs[])
{
    Family family = FamilyOf("replay", prhs[1]);
    std::string file = TextArgument("replay", prhs[2], "file");
    ReplayOptions options;
    // nrhs counts from prhs[0], so the optional struct is there from four arguments on.
    if (nrhs > 3)
        options = OptionsArgument(prhs[3]);
    recording::Recording loaded = ReadOrRefuse("replay", file);
    Family recorded;
    // StartReplay is not told which family was asked for, so this is where a 'usb2' request with a
    // usb3 recording is stopped. `recorded` is read only once RecordingFamily has succeeded.
    if (!RecordingFamily(loaded, &recorded) || recorded != family)
        ControlError(kBadRecording, "replay: '" + file + "' is a " + loaded.header.family +
                                        " recording, not " + FamilyName(family));
    Bench &bench = TheBench();
    // Taken after the file is read and every check here has passed, so driver calls, which need
    // the same mutex, don't wait for the disk.
    std::lock_guard<std::mutex> lock(bench.mutex);
    StartReplay(file, std::move(loaded), options);
}

namespace {

mxArray *Text(const std::string &text) { return mxCreateString(text.c_str()); }

// A double holds whole numbers exactly up to 2^53.
mxArray *Number(double value) { return mxCreateDoubleScalar(value); }

}  // namespace

void VerbReplayStatus(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    Family family = FamilyOf("replay_status", prhs[1]);
    ReplayStatus status;
    {
        // The status is taken as one snapshot under the lock; the MATLAB arrays are built after
        // its release.
        Bench &bench = TheBench();
        std::lock_guard<std::mutex> lock(bench.mutex);
        status = GetReplayStatus(family);
    }
    const char *fields[] = {"active", "file",     "records", "answered",  "diverged",
                            "record", "recorded", "came",    "cut_short", "honour_times"};
    // The count must match the names in `fields`, here 10. mxSetField hands each value to the
    // struct, so none is freed separately.
    mxArray *s = mxCreateStructMatrix(1, 1, 10, fields);
    mxSetField(s, 0, "active", mxCreateLogicalScalar(status.active));
    mxSetField(s, 0, "file", Text(status.file));
    mxSetField(s, 0, "records", Number(static_cast<double>(status.records)));
    mxSetField(s, 0, "answered", Number(static_cast<double>(status.answered)));
    mxSetField(s, 0, "diverged", mxCreateLogicalScalar(status.diverged));
    mxSetField(s, 0, "record", Number(static_cast<double>(status.record)));
    mxSetField(s, 0, "recorded", Text(status.recorded));
    mxSetField(s, 0, "came", Text(status.came));
    mxSetField(s, 0, "cut_short", mxCreateLogicalScalar(status.cutShort));
    mxSetField(s, 0, "honour_times", mxCreateLogicalScalar(status.honourTimes));
    plhs[0] = s;
}

namespace {

mxArray *HeaderStruct(const recording::Recording &loaded)
{
    const char *fields[] = {"version", "family",         "library", "host",
                            "start",   "payload_budget", "calls",   "cut_short"};
    mxArray *s = mxCreateStructMatrix(1, 1, 8, fields);
    // The version is the reader's own constant, not a value held in `loaded`.
    mxSetField(s, 0, "version", Number(recording::kFormatVersion));
    mxSetField(s, 0, "family", Text(loaded.header.family));
    mxSetField(s, 0, "library", Text(loaded.header.library));
    mxSetField(s, 0, "host", Text(loaded.header.host));
    mxSetField(s, 0, "start", Text(loaded.header.start));
    mxSetField(s, 0, "payload_budget", Number(static_cast<double>(loaded.header.payloadBudget)));
    mxSetField(s, 0, "calls", Number(static_cast<double>(loaded.calls.size())));
    mxSetField(s, 0, "cut_short", mxCreateLogicalScalar(loaded.cutShort));
    return s;
}

}  // namespace

void VerbLoadRecording(int nlhs, mxArray *plhs[], int, const mxArray *prhs[])
{
    std::string file = TextArgument("load_recording", prhs[1], "file");
    recording::Recording loaded = ReadOrRefuse("load_recording", file);
    plhs[0] = TranscriptArray(RecordingTranscript(loaded));
    // plhs[1] exists only when the caller asks for a second output, whereas plhs[0] may be set
    // even when nlhs is 0.
    if (nlhs > 1)
        plhs[1] = HeaderStruct(loaded);
}

}  // namespace simbench
