# Builds the plug-ins of commands.tsv with build_plugins.m in a fresh octave-cli (Octave's mex, no
# CMake) into OUTPUT_DIR, against the simulated driver libraries, and checks the files it left
# there (see plugin_files.cmake): with them simbench linked to the bench core, Contents.m as the
# CMake build writes it (CONTENTS; the date aside), and the folder alone on the path works as a
# toolbox (check_prompt_toolbox.m). The Octave test suite then runs against that folder.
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
math(EXPR plugin_count "${command_count} + 1")  # and simbench
if(NOT result EQUAL 0 OR NOT output MATCHES "build_plugins: ${plugin_count} plug-ins and their help files in ${OUTPUT_DIR}")
  message(FATAL_ERROR "build_plugins failed (exit ${result}):\n${errors}")
endif()

set(failures "")
check_plugin_files(FOLDER "${OUTPUT_DIR}" EXTENSION ".mex" D3XX "${D3XX_LIBRARY}" D2XX "${D2XX_LIBRARY}"
                   HOST_LIBRARIES "^liboctinterp\\.so" HOST_LIBRARY_DIRS "${HOST_LIBRARY_DIR}"
                   RESULT failures)
if(failures)
  message(FATAL_ERROR "build_plugins output:\n${failures}")
endif()

# The bench's control, linked to the bench core beside the stand-ins.
get_filename_component(library_dir "${D3XX_LIBRARY}" DIRECTORY)
execute_process(COMMAND "${READELF}" -d "${OUTPUT_DIR}/simbench.mex" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed OR NOT dynamic MATCHES "\\[libsimbench\\.so\\.1\\]" OR NOT dynamic MATCHES "RUNPATH[^\n]*\\[${library_dir}\\]")
  message(FATAL_ERROR "build_plugins gave no simbench.mex linked to ${library_dir}/libsimbench.so:\n${dynamic}")
endif()
# Contents.m: line for line the CMake build's, but for the date of its second line.
function(contents_without_date variable file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no ${file}")
  endif()
  file(READ "${file}" text)
  string(REGEX REPLACE "\n% Version ([0-9.]+) [^\n]*" "\n% Version \\1" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
contents_without_date(expected "${CONTENTS}")
foreach(file "${OUTPUT_DIR}/Contents.m" "${OUTPUT_DIR}/ftbridge.m")
  contents_without_date(text "${file}")
  if(NOT text STREQUAL expected)
    message(FATAL_ERROR "${file} differs from the CMake build's ${CONTENTS}:\n${text}")
  endif()
endforeach()
list(JOIN FTBRIDGE_COMMANDS "','" commands)
execute_process(
  COMMAND "${OCTAVE}" --norc --no-history --no-window-system --eval
          "addpath('${OUTPUT_DIR}'); cd('${CMAKE_CURRENT_LIST_DIR}'); check_prompt_toolbox('${OUTPUT_DIR}', {'${commands}'});"
  WORKING_DIRECTORY "${SCRATCH_DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "build_plugins output failed its check as a toolbox (exit ${result})")
endif()
