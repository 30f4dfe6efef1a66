# ftbridge_check_driver_calls(<target> <D3XX|D2XX> [SOME]): a test (driver_calls.<target>) that
# reads the C functions the built target defines (nm) and compares their FT_ names with the one
# list of the family's driver calls (driver/driver_calls.h). Without SOME the target must define
# exactly the list (a stand-in, a tap, a do-nothing driver: a driver library a plug-in may bind
# to); with SOME it may define fewer, but never a call the list lacks (a test's fake of the calls
# its subject makes). The signatures need no check here: every implementation includes our
# declarations, and a definition that differs from them does not compile.
#
# Every implementation of a family's calls registers itself with one line; a call added to the
# list and forgotten in one of them, or a call implemented that the list lacks, fails its test.
# ELF builds only: Windows DLLs are checked by their export tables (cmake/windows/check_exports).
set(FTBRIDGE_DRIVER_CALLS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/check_driver_calls.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/DriverCallList.cmake")

function(ftbridge_check_driver_calls target family)
  cmake_parse_arguments(CHECK "SOME" "" "" ${ARGN})
  if(NOT BUILD_TESTING OR WIN32 OR APPLE OR NOT CMAKE_NM)
    return()
  endif()
  if(NOT family MATCHES "^(D3XX|D2XX)$")
    message(FATAL_ERROR "ftbridge_check_driver_calls(${target}): family is D3XX or D2XX, not '${family}'")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    set(files "$<JOIN:$<TARGET_OBJECTS:${target}>,|>")
  else()
    set(files "$<TARGET_FILE:${target}>")
  endif()
  # A shared library is judged by what it exports, anything else by its global definitions.
  set(dynamic OFF)
  if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
    set(dynamic ON)
  endif()
  set(mode EXACT)
  if(CHECK_SOME)
    set(mode SOME)
  endif()
  add_test(NAME driver_calls.${target}
           COMMAND "${CMAKE_COMMAND}" -DNM=${CMAKE_NM} "-DFILES=${files}" -DDYNAMIC=${dynamic}
                   -DFAMILY=${family} -DMODE=${mode}
                   -DLIST=${CMAKE_SOURCE_DIR}/driver/driver_calls.h
                   -P "${FTBRIDGE_DRIVER_CALLS_SCRIPT}")
  set_tests_properties(driver_calls.${target} PROPERTIES LABELS "driver_calls")
endfunction()
