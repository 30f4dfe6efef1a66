# The MATLAB route against the stand-in MATLAB root, in its two forms:
#   preset matlab      against the driver libraries named by path (here the simulated ones
#                      of the enclosing build, standing in for a vendor's): run path = their folder
#   preset matlab-sim  with the simulated bench built alongside, for a MATLAB without bridges:
#                      the libraries in lib/ beside mex/, found relative to the plug-ins, and the
#                      bench's simbench control plug-in; built for the interleaved-complex API
# Each is configured fresh and built; the 14 plug-ins are then checked (see plugin_files.cmake)
# with MATLAB's extension, needing the MEX and MX libraries.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../plugin_files.cmake")

function(run_step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${SOURCE_DIR}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (exit ${result}):\n${output}\n${errors}")
  endif()
  if(errors MATCHES "CMake (Error|Warning)")
    message(FATAL_ERROR "${what} reported problems:\n${errors}")
  endif()
endfunction()

set(failures "")

set(vendor_dir "${WORK_DIR}/matlab")
file(REMOVE_RECURSE "${vendor_dir}")
run_step("configure (matlab)" "${CMAKE_COMMAND}" --preset matlab -B "${vendor_dir}"
         "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
         "-DMatlab_ROOT_DIR=${MATLAB_ROOT}"
         "-DD3XX_LIBRARY=${D3XX_LIBRARY}"
         "-DD2XX_LIBRARY=${D2XX_LIBRARY}")
run_step("build (matlab)" "${CMAKE_COMMAND}" --build "${vendor_dir}" -j 8)
check_plugin_files(FOLDER "${vendor_dir}/mex" EXTENSION ".mexa64"
                   D3XX "${D3XX_LIBRARY}" D2XX "${D2XX_LIBRARY}"
                   HOST_LIBRARIES "^libmex\\.so$" "^libmx\\.so$"
                   HOST_LIBRARY_DIRS "${MATLAB_ROOT}/bin/glnxa64" RESULT failures)
if(EXISTS "${vendor_dir}/mex/simbench.mexa64")
  string(APPEND failures "matlab: simbench built, though the preset leaves the bench out\n")
endif()

set(sim_dir "${WORK_DIR}/matlab-sim")
file(REMOVE_RECURSE "${sim_dir}")
run_step("configure (matlab-sim)" "${CMAKE_COMMAND}" --preset matlab-sim -B "${sim_dir}"
         "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
         "-DMatlab_ROOT_DIR=${MATLAB_ROOT}"
         -DMATLAB_MEX_API=R2018a
         -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
run_step("build (matlab-sim)" "${CMAKE_COMMAND}" --build "${sim_dir}" -j 8)
check_plugin_files(FOLDER "${sim_dir}/mex" EXTENSION ".mexa64"
                   D3XX "${sim_dir}/lib/libftd3xx_sim.so" D2XX "${sim_dir}/lib/libftd2xx_sim.so"
                   HOST_LIBRARIES "^libmex\\.so$" "^libmx\\.so$"
                   HOST_LIBRARY_DIRS "${MATLAB_ROOT}/bin/glnxa64" RUN_PATH "$ORIGIN/../lib"
                   RESULT failures)
# Every source that includes mex.h, the static libraries' as well as the plug-ins' own, is built
# for the API chosen: a source built for the other one would call the host by other names.
file(READ "${sim_dir}/compile_commands.json" compile_commands)
string(REGEX MATCHALL "\"command\": \"[^\n]*(platform|usb3|usb2)/[^\n]*\.cpp\"" mex_sources "${compile_commands}")
list(LENGTH mex_sources mex_source_count)
if(mex_source_count LESS 20)
  string(APPEND failures "matlab-sim: only ${mex_source_count} compile commands found for the plug-ins' sources\n")
endif()
foreach(command ${mex_sources})
  if(NOT command MATCHES "-DMATLAB_DEFAULT_RELEASE=R2018a")
    string(APPEND failures "matlab-sim: built without MATLAB_DEFAULT_RELEASE=R2018a: ${command}\n")
  endif()
endforeach()
if(NOT EXISTS "${sim_dir}/mex/simbench.mexa64")
  string(APPEND failures "matlab-sim: no simbench.mexa64\n")
endif()

if(failures)
  message(FATAL_ERROR "MATLAB route:\n${failures}")
endif()
message(STATUS "MATLAB route: both presets built against ${MATLAB_ROOT}; exports, needed libraries and run paths as expected")
