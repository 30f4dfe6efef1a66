// The USB 2-only verbs of the control plug-in `simbench` (CONTROL.md): reply, stale, queued and
// bridge. Each checks its arguments with the plug-in's shared readers, then acts through the
// bench's C interface, which takes and releases the lock itself, so no host error is raised
// while the lock is held.
#include <cstring>
#include <string>

#include "control_verbs.h"
#include "simbench.h"

namespace simbench {

namespace {

const uint8_t *BytePointer(const std::string &bytes)
{
    return reinterpret_cast<const uint8_t *>(bytes.data());
}

// simbench('reply', k, bytes) or simbench('reply', k, bytes, 'once' | 'always'); [] or '' = no
// reply at all.
}  // namespace

void VerbReply(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("reply", nrhs, 2, 3);
    NeedOutputs("reply", nlhs, 0);
    uint64_t k =
        static_cast<uint64_t>(IntegerArgument("reply", prhs[1], "k", 1, 9007199254740992.0));
    std::string bytes = BytesArgument("reply", prhs[2], "bytes");
    bool always = false;
    if (nrhs > 3) {
        std::string mode = TextArgument("reply", prhs[3], "mode");
        if (mode != "once" && mode != "always")
            ControlError("simbench:badArgument",
                         "reply: mode must be 'once' or 'always', not '" + mode + "'");
        always = mode == "always";
    }
    CheckControl("reply",
                 simbench_reply(k, BytePointer(bytes), bytes.size(), bytes.empty(), always));
}

void VerbStale(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("stale", nrhs, 2, 3);
    NeedOutputs("stale", nlhs, 0);
    size_t device = DeviceArgument("stale", SIMBENCH_USB2, prhs[1]);
    std::string bytes = BytesArgument("stale", prhs[2], "bytes");
    double rate = 0;
    if (nrhs > 3) {
        rate = ScalarArgument("stale", prhs[3], "bytes_per_second");
        if (!(rate > 0))
            ControlError("simbench:badArgument",
                         "stale: bytes_per_second must be a positive number or Inf");
    }
    CheckControl("stale", simbench_stale_at_rate(device, BytePointer(bytes), bytes.size(), rate),
                 kNoDevice);
}

void VerbQueued(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("queued", nrhs, 1, 1);
    NeedOutputs("queued", nlhs, 1);
    size_t device = DeviceArgument("queued", SIMBENCH_USB2, prhs[1]);
    size_t count = 0;
    CheckControl("queued", simbench_queued(device, &count), kNoDevice);
    plhs[0] = mxCreateDoubleScalar(static_cast<double>(count));
}

void VerbBridge(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    NeedArguments("bridge", nrhs, 1, 1);
    NeedOutputs("bridge", nlhs, 1);
    size_t device = DeviceArgument("bridge", SIMBENCH_USB2, prhs[1]);
    simbench_bridge_config config;
    CheckControl("bridge", simbench_bridge(device, &config), kNoDevice);
    const char *names[] = {"latency", "baud",     "word_length", "stop_bits",
                           "parity",  "bit_mask", "bit_mode",    "resets"};
    const uint32_t values[] = {config.latency,   config.baud,   config.word_length,
                               config.stop_bits, config.parity, config.bit_mask,
                               config.bit_mode,  config.resets};
    mxArray *s = mxCreateStructMatrix(1, 1, 8, names);
    for (int i = 0; i < 8; ++i)
        mxSetField(s, 0, names[i], mxCreateDoubleScalar(static_cast<double>(values[i])));
    plhs[0] = s;
}

}  // namespace simbench
