// The host's interface-version query. MATLAB's build tool generates this function for its own
// builds; the Octave build compiles this one so that every plug-in exports the same pair of calls.
#include <cstdint>

// Exported by name; on Windows the plug-ins' module-definition file lists it as well.
#if defined(_WIN32)
#define FTBRIDGE_PLUGIN_EXPORT __declspec(dllexport)
#else
#define FTBRIDGE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" FTBRIDGE_PLUGIN_EXPORT void mexfilerequiredapiversion(uint32_t *buildRelease,
                                                                 uint32_t *targetApiVersion)
{
    *buildRelease = 0x2022B;
    *targetApiVersion = 0x07300000;
}
