// Shared pieces of the control plug-in `simbench`: the USB 2 verbs and the recording verbs live in
// sources of their own and are listed in the plug-in's one verb table (kVerbs); the helpers below
// read host arguments the same way for every verb and raise "simbench:..." errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench.h"
#include "mex.h"

namespace simbench {

// The USB 2-only verbs (control_usb2.cpp); they raise a host error for bad arguments.
void VerbReply(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
void VerbStale(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
void VerbQueued(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
void VerbBridge(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

// The recording verbs (control_replay.cpp): replay, replay_status, load_recording.
void VerbReplay(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
void VerbReplayStatus(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
void VerbLoadRecording(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

// The struct array simbench('transcript', ...) gives for these transcript elements.
mxArray *TranscriptArray(const std::vector<TranscriptEntry> &calls);

// All raise "simbench:badArgument" (or the id given) with a message naming the verb.
constexpr const char *kBadArgument = "simbench:badArgument";
constexpr const char *kNoDevice = "simbench:noDevice";
[[noreturn]] void ControlError(const char *id, const std::string &message);
void NeedArguments(const char *verb, int nrhs, int least, int most);
// Refuses more than `most` outputs, so a surplus output is the plug-in's error, not the host's.
void NeedOutputs(const char *verb, int nlhs, int most);
std::string TextArgument(const char *verb, const mxArray *value, const char *what,
                         const char *id = kBadArgument);
double ScalarArgument(const char *verb, const mxArray *value, const char *what,
                      const char *id = kBadArgument);
// An integer-valued real scalar in [low, high].
int64_t IntegerArgument(const char *verb, const mxArray *value, const char *what, double low,
                        double high, const char *id = kBadArgument);
// Bytes from a char row (each character's code, 0-255) or a full uint8 / double array; an empty
// one of those = none.
std::string BytesArgument(const char *verb, const mxArray *value, const char *what);
size_t DeviceArgument(const char *verb, int family, const mxArray *value);
// Raises `id` with the bench's reason when a call of its C interface (simbench.h) refused.
void CheckControl(const char *verb, int result, const char *id = kBadArgument);

}  // namespace simbench
