/* Forced into every source of the Windows build, which compiles against Octave's published mex.h
 * but runs in MATLAB (cmake/WindowsBuild.cmake). MATLAB's libmx and libmex export some calls
 * under names of their own (the 64-bit-index "_730" forms, the "WithObject" forms); the name map
 * generated from matlab_api.tsv, the one list of MATLAB's export names, renames those calls, and
 * only those. Octave's header declares them under the plain names with the same arguments. */
#ifndef FTBRIDGE_MATLAB_WINDOWS_H
#define FTBRIDGE_MATLAB_WINDOWS_H
#include "matlab_export_names.h"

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
