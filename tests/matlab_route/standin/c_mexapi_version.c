/* Stand-in for the C interface-version source that matlab_add_mex compiles in when C is enabled. */
#include <stdint.h>

__attribute__((visibility("default"))) void mexfilerequiredapiversion(uint32_t *buildRelease,
                                                                      uint32_t *targetApiVersion)
{
    *buildRelease = 0x2022B;
    *targetApiVersion = 0x07300000;
}
