# ctest script: the FT_ functions that built files define, against a family's list of driver
# calls (ftbridge_check_driver_calls in DriverCalls.cmake).
#   -DNM=<nm> -DFILES=<file|file...> -DDYNAMIC=ON|OFF -DFAMILY=D3XX|D2XX -DMODE=EXACT|SOME
#   -DLIST=<driver/driver_calls.h>
cmake_minimum_required(VERSION 3.22)

# The family's list in the form of the ELF systems (Linux), the only ones this runs on.
include("${CMAKE_CURRENT_LIST_DIR}/DriverCallList.cmake")
ftbridge_read_driver_calls("${LIST}" ${FAMILY} POSIX listed)
if(NOT listed)
  message(FATAL_ERROR "no DRIVER_${FAMILY}_CALLS list in ${LIST}")
endif()

string(REPLACE "|" ";" files "${FILES}")
set(defined "")
foreach(file IN LISTS files)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is not built")
  endif()
  if(DYNAMIC)
    set(options -D --defined-only)
  else()
    set(options --defined-only --extern-only)
  endif()
  execute_process(COMMAND "${NM}" ${options} "${file}" OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${NM} ${options} ${file} failed: ${errors}")
  endif()
  # "<address> T FT_Name" or, versioned, "<address> T FT_Name@@VERSION"; C++ names are mangled and
  # never start with FT_.
  string(REGEX MATCHALL "[0-9a-fA-F]+ [TW] FT_[A-Za-z0-9_]+" rows "${symbols}")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE ".* (FT_[A-Za-z0-9_]+)$" "\\1" name "${row}")
    list(APPEND defined "${name}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES defined)
list(SORT defined)

set(unlisted ${defined})
list(REMOVE_ITEM unlisted ${listed})
set(missing ${listed})
if(defined)
  list(REMOVE_ITEM missing ${defined})
endif()
set(problems "")
if(unlisted)
  string(APPEND problems "  defines calls the ${FAMILY} list lacks: ${unlisted}\n")
endif()
if(NOT defined)
  string(APPEND problems "  defines none of the ${FAMILY} calls\n")
elseif(MODE STREQUAL "EXACT" AND missing)
  string(APPEND problems "  lacks calls of the ${FAMILY} list: ${missing}\n")
endif()
if(problems)
  message(FATAL_ERROR "${FILES}:\n${problems}")
endif()
message(STATUS "${FILES}: defines ${defined}")
