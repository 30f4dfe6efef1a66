// Stand-in for the interface-version source that matlab_add_mex compiles into every plug-in.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void
mexfilerequiredapiversion(uint32_t *buildRelease, uint32_t *targetApiVersion)
{
    *buildRelease = 0x2022B;
    *targetApiVersion = 0x07300000;
}
