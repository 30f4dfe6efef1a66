// The host's interface-version query. MATLAB's build tool generates this function for its own
// builds; the Octave build compiles this one so that every plug-in exports the same pair of calls.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void mexfilerequiredapiversion(
    uint32_t *buildRelease, uint32_t *targetApiVersion)
{
    *buildRelease = 0x2022B;
    *targetApiVersion = 0x07300000;
}
