// Replay of a recorded session (docs/recording.md) on the bench: while a family's replay runs, its
// stand-in answers every call from the recording instead of the device model. Each call is
// matched with the next recorded call (function, handle, arguments, bytes handed over) and gets
// the recorded status, bytes and pointer outputs; the first call that does not match is a
// divergence, answered with the driver's "other error" like every call after it. Recorded handles
// are mapped to handles the bench issues, and overlapped records are named in the order they are
// first handed over, as the taps name them. Times are ignored unless the replay honours them.
//
// The stand-ins reach this module through the bench's one call frame (RunCall in bench.h): right
// after the fault step, AnswerFromReplay (declared in bench.h) answers the call from the call's own
// description (its named inputs, its bytes, where its outputs go). Everything here is guarded by
// the bench mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench.h"
#include "recording.h"

namespace simbench {

struct ReplayOptions {
    bool honourTimes = false;  // answer no call before its recorded time since the first call
};

// The longest an honoured answer waits: a longer recorded gap (a session left idle) is waited as
// this long, and the later calls keep their spacing from there. The wait also ends at once when
// the host has a Ctrl-C pending.
constexpr int64_t kMaxHonouredWaitUs = 10'000'000;

// The caller holds the bench lock for these.
// Starts replaying `recording` for its family, replacing any replay of that family.
void StartReplay(const std::string &file, recording::Recording recording,
                 const ReplayOptions &options);
void EndReplays();

struct ReplayStatus {
    bool active = false;  // a replay runs (from simbench('replay') until reset)
    std::string file;
    size_t records = 0;   // calls the recording holds
    size_t answered = 0;  // calls answered from it
    bool diverged = false;
    uint64_t record = 0;    // the record a divergence happened at (records + 1: past the end)
    std::string recorded;   // that record as text, empty past the end
    std::string came;       // the call that came instead, as text
    bool cutShort = false;  // the recording's last line was incomplete
    bool honourTimes = false;
};
ReplayStatus GetReplayStatus(Family family);

// The family named in a recording's header; false for none.
bool RecordingFamily(const recording::Recording &recording, Family *family);

// A recording's calls as transcript elements, exactly as the stand-ins record the same calls
// (consecutive identical calls without bytes merged into one element); recorded times are the
// elements' times.
std::vector<TranscriptEntry> RecordingTranscript(const recording::Recording &recording);

}  // namespace simbench
