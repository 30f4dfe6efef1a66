# The host the plug-ins are built for (Octave or MATLAB, on Linux, macOS or Windows with MSVC);
# the Windows cross build has its own, WindowsBuild.cmake. add_mex_plugin (MexPlugins.cmake)
# builds every plug-in on what this file provides.
#
# Sections, one per concern, so that a further host or platform adds a branch in each:
#   1. Finding the host (MEX_HOST = octave | matlab). Each branch provides
#        MEX_EXTENSION            the host's plug-in file extension, with its dot
#        FTBRIDGE_MEX_ROUTE       octave or matlab: how add_mex_plugin builds a plug-in
#        ftbridge_mex_host        an interface target: the host's mex.h, the definitions every
#                                 source that includes it must share, and the host libraries
#                                 that resolve its calls. Whatever calls the host links it, so
#                                 the host libraries come after every static library that
#                                 needs them on the link line.
#      and, for Octave, OCTAVE_CLI_EXECUTABLE (the tests run it), OCTAVE_INCLUDE_DIR and
#      OCTAVE_LIBRARY_DIR (the unit tests and the benchmarks' baseline plug-ins use them).
#   2. The run path rule: mex_plugin_run_path(<folder> <variable>) turns the folder of a driver
#      library into the run-path entry a plug-in in MEX_OUTPUT_DIR finds it by.
# MEX_OUTPUT_DIR, the folder every plug-in lands in, is set by the including project.

# 1. The host ----------------------------------------------------------------------------------
add_library(ftbridge_mex_host INTERFACE)

if(MEX_HOST STREQUAL "octave")
  find_program(MKOCTFILE_EXECUTABLE NAMES mkoctfile REQUIRED)
  execute_process(COMMAND "${MKOCTFILE_EXECUTABLE}" -p OCTINCLUDEDIR
                  OUTPUT_VARIABLE OCTAVE_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND "${MKOCTFILE_EXECUTABLE}" -p OCTLIBDIR
                  OUTPUT_VARIABLE OCTAVE_LIBRARY_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${OCTAVE_INCLUDE_DIR}/mex.h")
    message(FATAL_ERROR "mkoctfile found, but no mex.h in '${OCTAVE_INCLUDE_DIR}' (install liboctave-dev)")
  endif()
  find_program(OCTAVE_CLI_EXECUTABLE NAMES octave-cli octave)
  set(MEX_EXTENSION ".mex")
  set(FTBRIDGE_MEX_ROUTE "octave")
  target_include_directories(ftbridge_mex_host SYSTEM INTERFACE "${OCTAVE_INCLUDE_DIR}")
  target_link_directories(ftbridge_mex_host INTERFACE "${OCTAVE_LIBRARY_DIR}")
  target_link_libraries(ftbridge_mex_host INTERFACE octinterp octave)
  # Which host's pending-interrupt flag platform/host_interrupt.cpp reads.
  target_compile_definitions(ftbridge_mex_host INTERFACE FTBRIDGE_HOST_OCTAVE)
  message(STATUS "MEX host: Octave (${OCTAVE_INCLUDE_DIR})")
elseif(MEX_HOST STREQUAL "matlab")
  find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY)
  # libut holds utIsInterruptPending, the host's pending Ctrl-C (platform/host_interrupt.cpp).
  find_library(MATLAB_UT_LIBRARY NAMES ut libut
               HINTS "${Matlab_ROOT_DIR}/bin/${Matlab_MEX_EXTENSION}" "${Matlab_ROOT_DIR}/bin/glnxa64"
                     "${Matlab_ROOT_DIR}/bin/maci64" "${Matlab_ROOT_DIR}/bin/maca64"
                     "${Matlab_ROOT_DIR}/extern/lib/win64/microsoft" REQUIRED)
  set(MEX_EXTENSION ".${Matlab_MEX_EXTENSION}")
  set(FTBRIDGE_MEX_ROUTE "matlab")
  # The C Matrix API the plug-ins are built for: R2017b, the separate-complex API and the default
  # of MATLAB's mex command, or R2018a, the interleaved-complex API. The commands are written for
  # both (they create and read real arrays only).
  set(MATLAB_MEX_API "R2017b" CACHE STRING "MATLAB C Matrix API: R2017b (separate complex) or R2018a (interleaved complex)")
  set_property(CACHE MATLAB_MEX_API PROPERTY STRINGS R2017b R2018a)
  if(NOT MATLAB_MEX_API MATCHES "^(R2017b|R2018a)$")
    message(FATAL_ERROR "MATLAB_MEX_API must be R2017b or R2018a, not '${MATLAB_MEX_API}'")
  endif()
  # matlab_add_mex defines these for the plug-in's own sources; the static libraries include
  # mex.h too and must see the same API selection, or their host calls bind to other names.
  target_include_directories(ftbridge_mex_host SYSTEM INTERFACE ${Matlab_INCLUDE_DIRS})
  target_compile_definitions(ftbridge_mex_host INTERFACE
      MATLAB_MEX_FILE MATLAB_DEFAULT_RELEASE=${MATLAB_MEX_API})
  target_compile_definitions(ftbridge_mex_host INTERFACE FTBRIDGE_HOST_MATLAB)
  target_link_libraries(ftbridge_mex_host INTERFACE ${Matlab_MEX_LIBRARY} ${Matlab_MX_LIBRARY}
                        "${MATLAB_UT_LIBRARY}")
  message(STATUS "MEX host: MATLAB ${Matlab_VERSION_STRING} (${Matlab_ROOT_DIR})")
else()
  message(FATAL_ERROR "MEX_HOST must be octave or matlab, not '${MEX_HOST}'")
endif()

# 2. Run paths ---------------------------------------------------------------------------------
# A library in the build tree (the simulated ones, installed as lib/ beside mex/) is found relative
# to the plug-in, so the same entry holds in the build tree and once installed; a library named by
# path (a vendor's) is found in its own folder.
function(mex_plugin_run_path folder variable)
  file(RELATIVE_PATH from_build "${CMAKE_BINARY_DIR}" "${folder}")
  if(from_build MATCHES "^\\.\\.")
    set(${variable} "${folder}" PARENT_SCOPE)
    return()
  endif()
  file(RELATIVE_PATH from_plugins "${MEX_OUTPUT_DIR}" "${folder}")
  if(APPLE)
    set(origin "@loader_path")
  else()
    set(origin "$ORIGIN")
  endif()
  if(from_plugins STREQUAL "")
    set(${variable} "${origin}" PARENT_SCOPE)
  else()
    set(${variable} "${origin}/${from_plugins}" PARENT_SCOPE)
  endif()
endfunction()
