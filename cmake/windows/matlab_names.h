/* Forced into every Windows plug-in built against the import stubs (WindowsBuild.cmake): MATLAB's
 * libmx and libmex export the 64-bit-index and object-handle forms of these calls under their own
 * names, which MATLAB's build tool selects by default. Octave's mex.h, our host header in the cross
 * build, declares them under the plain names with the same arguments. */
#ifndef FTBRIDGE_MATLAB_NAMES_H
#define FTBRIDGE_MATLAB_NAMES_H
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730
#define mxCreateNumericMatrix mxCreateNumericMatrix_730
#define mxCreateUninitNumericMatrix mxCreateUninitNumericMatrix_730
#define mxCreateStructMatrix mxCreateStructMatrix_730
#define mxGetField mxGetField_730
#define mxSetField mxSetField_730
#define mxGetIr mxGetIr_730
#define mxGetJc mxGetJc_730
#define mexCallMATLABWithTrap mexCallMATLABWithTrapWithObject

/* MATLAB's characters are UTF-16 code units (mxGetChars gives 16-bit values), where Octave's header
 * declares mxChar as char. Code that reads characters itself takes its width from here. */
#define FTBRIDGE_HOST_CHAR16 1

/* The host formats mexPrintf's text with the Microsoft C runtime's printf rules (long is 32 bits,
 * 64-bit values need ll or I64). Declared once more with that archetype so the compiler checks
 * every format the plug-ins pass. */
#ifdef __GNUC__
#ifdef __cplusplus
extern "C"
#endif
    int
    mexPrintf(const char *format, ...) __attribute__((format(ms_printf, 1, 2)));
#endif
#endif
