/* Forced into every Windows plug-in built against the import stubs (WindowsBuild.cmake): MATLAB's
 * libmx and libmex export the 64-bit-index and object-handle forms of these calls under their own
 * names, which MATLAB's build tool selects by default. Octave's mex.h, our host header in the cross
 * build, declares them under the plain names with the same arguments. */
#ifndef FTBRIDGE_MATLAB_NAMES_H
#define FTBRIDGE_MATLAB_NAMES_H
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730
#define mxCreateNumericMatrix mxCreateNumericMatrix_730
#define mxGetIr mxGetIr_730
#define mxGetJc mxGetJc_730
#define mexCallMATLABWithTrap mexCallMATLABWithTrapWithObject
#endif
