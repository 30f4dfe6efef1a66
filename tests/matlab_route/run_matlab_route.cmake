# The MATLAB route against the stand-in MATLAB root: configure with the `matlab` preset, build,
# then check the 14 plug-ins (see plugin_files.cmake) with MATLAB's extension, needing the MEX and
# MX libraries.
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${WORK_DIR}")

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

run_step("configure" "${CMAKE_COMMAND}" --preset matlab -B "${WORK_DIR}"
         "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
         "-DMatlab_ROOT_DIR=${MATLAB_ROOT}"
         "-DD3XX_LIBRARY=${D3XX_LIBRARY}"
         "-DD2XX_LIBRARY=${D2XX_LIBRARY}")
run_step("build" "${CMAKE_COMMAND}" --build "${WORK_DIR}" -j 8)

include("${CMAKE_CURRENT_LIST_DIR}/../plugin_files.cmake")
set(failures "")
check_plugin_files("${WORK_DIR}/mex" ".mexa64" "${D3XX_LIBRARY}" "${D2XX_LIBRARY}"
                   "^libmex\\.so$;^libmx\\.so$" failures)
if(failures)
  message(FATAL_ERROR "MATLAB route:\n${failures}")
endif()
message(STATUS "MATLAB route: 14 plug-ins built against ${MATLAB_ROOT}; exports, needed libraries and run paths as expected")
