# Builds the plug-ins of commands.tsv with build_plugins.m in a fresh octave-cli (Octave's mex, no
# CMake) into OUTPUT_DIR, against the simulated driver libraries, and checks the files it left
# there (see plugin_files.cmake). The Octave test suite then runs against that folder.
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${OUTPUT_DIR}")
execute_process(
  COMMAND "${OCTAVE}" --norc --no-history --no-window-system --eval
          "addpath('${SOURCE_DIR}'); build_plugins('D3XX', '${D3XX_LIBRARY}', 'D2XX', '${D2XX_LIBRARY}', 'Output', '${OUTPUT_DIR}');"
  WORKING_DIRECTORY "${SCRATCH_DIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
message("${output}")
include("${CMAKE_CURRENT_LIST_DIR}/../plugin_files.cmake")
ftbridge_read_command_table()
list(LENGTH FTBRIDGE_COMMANDS command_count)
if(NOT result EQUAL 0 OR NOT output MATCHES "build_plugins: ${command_count} plug-ins and their help files in ${OUTPUT_DIR}")
  message(FATAL_ERROR "build_plugins failed (exit ${result}):\n${errors}")
endif()

set(failures "")
check_plugin_files(FOLDER "${OUTPUT_DIR}" EXTENSION ".mex" D3XX "${D3XX_LIBRARY}" D2XX "${D2XX_LIBRARY}"
                   HOST_LIBRARIES "^liboctinterp\\.so" HOST_LIBRARY_DIRS "${HOST_LIBRARY_DIR}"
                   RESULT failures)
if(failures)
  message(FATAL_ERROR "build_plugins output:\n${failures}")
endif()
