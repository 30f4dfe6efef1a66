# Windows: the plug-ins as .mexw64 DLLs, the simulated bench's DLLs and the tests, cross-built with
# MinGW-w64 (toolchain windows/mingw-w64-x86_64.cmake, preset windows-cross) and run under wine.
#
# No MATLAB exists on the build machine, so the plug-ins are compiled against Octave's published
# mex.h and linked to import stubs of the host's libmex.dll and libmx.dll that this file makes
# from windows/libmex.def and windows/libmx.def; windows/matlab_names.h maps the calls to the names
# MATLAB exports. Each plug-in exports only what windows/plugin_exports.def lists, and each
# stand-in driver DLL only the calls of its Linux export map, under the vendor's DLL name.
#
# Included from the top-level CMakeLists.txt in place of MexHost; add_mex_plugin (MexPlugins.cmake)
# takes its Windows branch on FTBRIDGE_MEX_ROUTE.

set(FTBRIDGE_WINDOWS_DIR "${CMAKE_CURRENT_LIST_DIR}/windows")
set(MEX_EXTENSION ".mexw64")
set(FTBRIDGE_MEX_ROUTE "windows")

# ---- the host header: Octave's mex.h, from the build machine ----------------------------------
find_program(MKOCTFILE_EXECUTABLE NAMES mkoctfile)
if(MKOCTFILE_EXECUTABLE)
  execute_process(COMMAND "${MKOCTFILE_EXECUTABLE}" -p OCTINCLUDEDIR
                  OUTPUT_VARIABLE OCTAVE_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT OCTAVE_INCLUDE_DIR OR NOT EXISTS "${OCTAVE_INCLUDE_DIR}/mex.h")
  message(FATAL_ERROR "Windows cross build: Octave's mex.h not found (install liboctave-dev)")
endif()
message(STATUS "MEX host: import stubs of libmex.dll/libmx.dll, header ${OCTAVE_INCLUDE_DIR}/mex.h")

# ---- import stubs of the host's libraries --------------------------------------------------------
# MinGW's dlltool makes them; with MSVC (untested here) its librarian does.
if(NOT MSVC AND NOT CMAKE_DLLTOOL)
  find_program(CMAKE_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
endif()
set(FTBRIDGE_HOST_STUB_DIR "${CMAKE_BINARY_DIR}/host-stubs")
file(MAKE_DIRECTORY "${FTBRIDGE_HOST_STUB_DIR}")
add_library(ftbridge_mex_host INTERFACE)
foreach(hostlib libmex libmx)
  set(def "${FTBRIDGE_WINDOWS_DIR}/${hostlib}.def")
  if(MSVC)
    set(stub "${FTBRIDGE_HOST_STUB_DIR}/${hostlib}.lib")
    set(make_stub "${CMAKE_AR}" /nologo /machine:x64 "/def:${def}" "/out:${stub}")
  else()
    set(stub "${FTBRIDGE_HOST_STUB_DIR}/${hostlib}.dll.a")
    set(make_stub "${CMAKE_DLLTOOL}" --input-def "${def}" --dllname ${hostlib}.dll --output-lib "${stub}")
  endif()
  add_custom_command(OUTPUT "${stub}"
      COMMAND ${make_stub}
      DEPENDS "${def}"
      COMMENT "Import stub of the host's ${hostlib}.dll"
      VERBATIM)
  add_custom_target(${hostlib}_stub DEPENDS "${stub}")
  add_dependencies(ftbridge_mex_host ${hostlib}_stub)
  target_link_libraries(ftbridge_mex_host INTERFACE "${stub}")
endforeach()

# Everything that includes mex.h (the plug-ins' own sources and the static libraries) sees the same
# header and the same mapping to the names MATLAB exports.
target_include_directories(ftbridge_mex_host SYSTEM INTERFACE "${OCTAVE_INCLUDE_DIR}")
if(MSVC)
  target_compile_options(ftbridge_mex_host INTERFACE "/FI${FTBRIDGE_WINDOWS_DIR}/matlab_names.h")
else()
  target_compile_options(ftbridge_mex_host INTERFACE -include "${FTBRIDGE_WINDOWS_DIR}/matlab_names.h")
endif()

# A DLL finds its imports beside itself or on the system path: there is no run path to record.
function(mex_plugin_run_path folder variable)
  set(${variable} "${folder}" PARENT_SCOPE)
endfunction()

# ---- the simulated bench under the vendor's DLL names ---------------------------------------------
# Called after sim/ is added. The export list of each stand-in is generated from the one list of
# driver calls, in the Windows form of the vendor's library.
function(ftbridge_windows_sim_targets)
  foreach(pair "ftd3xx_sim;FTD3XX;D3XX" "ftd2xx_sim;FTD2XX;D2XX")
    list(GET pair 0 target)
    list(GET pair 1 dllname)
    list(GET pair 2 family)
    ftbridge_read_driver_calls("${FTBRIDGE_DRIVER_DIR}/driver_calls.h" ${family} WINDOWS calls)
    set(def_text "; Generated from driver/driver_calls.h: the vendor's call names, nothing else.\nLIBRARY ${dllname}.dll\nEXPORTS\n")
    foreach(call ${calls})
      string(APPEND def_text "    ${call}\n")
    endforeach()
    set(def_file "${CMAKE_BINARY_DIR}/sim-exports/${dllname}.def")
    file(CONFIGURE OUTPUT "${def_file}" CONTENT "${def_text}")
    target_sources(${target} PRIVATE "${def_file}")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${dllname} PREFIX "")
  endforeach()
  # The bench core is shared by the stand-ins, the tests and the benchmarks; MSVC exports nothing
  # without being told, MinGW everything.
  set_target_properties(simbench_core PROPERTIES WINDOWS_EXPORT_ALL_SYMBOLS ON)
  # The bench's DLLs share C++ objects, so they use MinGW's C++ runtime DLLs, installed with them
  # into the bench's folder (the plug-ins carry their runtime inside).
  if(MINGW)
    foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
      execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${runtime}
                      OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
        message(FATAL_ERROR "Windows cross build: the compiler has no ${runtime} for the bench's folder")
      endif()
      get_filename_component(runtime_path "${runtime_path}" REALPATH)
      ftbridge_install_toolbox(FILES "${runtime_path}" BENCH_ONLY)
    endforeach()
  endif()
endfunction()

# ---- tests under wine -----------------------------------------------------------------------------
# GoogleTest from Debian's source package, built with the cross compiler.
if(BUILD_TESTING AND NOT TARGET GTest::gtest)
  set(FTBRIDGE_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS "${FTBRIDGE_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "Windows cross build: no GoogleTest sources in '${FTBRIDGE_GOOGLETEST_SOURCE}' (install googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its own CMake project defines GTest::gtest and GTest::gtest_main.
  add_subdirectory("${FTBRIDGE_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
endif()

# Every test program runs under wine in a prefix of its own inside the build tree, with no display
# and no standard input. The MinGW runtime DLLs and the bench's DLLs are found through WINEPATH.
if(CMAKE_CROSSCOMPILING)
  find_program(WINE_EXECUTABLE NAMES wine wine64 PATHS /usr/lib/wine)
  find_program(WINEBOOT_EXECUTABLE NAMES wineboot PATHS /usr/lib/wine)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libstdc++-6.dll
                  OUTPUT_VARIABLE mingw_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libwinpthread-1.dll
                  OUTPUT_VARIABLE mingw_winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(mingw_runtime_dir "${mingw_libstdcxx}" DIRECTORY)
  get_filename_component(mingw_pthread_dir "${mingw_winpthread}" REALPATH)
  get_filename_component(mingw_pthread_dir "${mingw_pthread_dir}" DIRECTORY)
  # The bench's DLLs go to lib/ (FTBRIDGE_SIM_LIBRARY_DIR, set by the top level after this file).
  set(wine_path_dirs "${CMAKE_BINARY_DIR}/lib" "${MEX_OUTPUT_DIR}" "${mingw_runtime_dir}" "${mingw_pthread_dir}")
  set(WINEPATH_VALUE "")
  foreach(dir ${wine_path_dirs})
    string(REPLACE "/" "\\\\" windows_dir "Z:${dir}")
    if(WINEPATH_VALUE)
      string(APPEND WINEPATH_VALUE ";")
    endif()
    string(APPEND WINEPATH_VALUE "${windows_dir}")
  endforeach()
  set(FTBRIDGE_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  set(FTBRIDGE_WINE_RUNNER "${CMAKE_BINARY_DIR}/wine-run.sh")
  if(WINE_EXECUTABLE)
    configure_file("${FTBRIDGE_WINDOWS_DIR}/wine-run.sh.in" "${FTBRIDGE_WINE_RUNNER}" @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${FTBRIDGE_WINE_RUNNER}")
    message(STATUS "Windows tests run under ${WINE_EXECUTABLE} (prefix ${FTBRIDGE_WINE_PREFIX})")
  else()
    message(WARNING "wine not found: the Windows programs build, but ctest cannot run them")
  endif()
endif()

# The test-side hooks, called from tests/CMakeLists.txt after include(GoogleTest): one ctest per
# test program instead of per case (wine starts once per program), all after the prefix exists.
function(ftbridge_windows_test_hooks)
  if(CMAKE_CROSSCOMPILING AND WINE_EXECUTABLE AND NOT TEST wine.prefix)
    add_test(NAME wine.prefix COMMAND "${FTBRIDGE_WINE_RUNNER}" --boot)
    set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300 LABELS windows)
  endif()
  function(gtest_discover_tests target)
    cmake_parse_arguments(DISCOVER "" "TEST_PREFIX" "" ${ARGN})
    add_test(NAME windows.${DISCOVER_TEST_PREFIX}${target} COMMAND ${target} --gtest_color=no)
    set_tests_properties(windows.${DISCOVER_TEST_PREFIX}${target} PROPERTIES
        FIXTURES_REQUIRED wine LABELS windows TIMEOUT 600)
  endfunction()
  # The deliverable DLLs themselves, loaded under wine.
  if(EXISTS "${CMAKE_SOURCE_DIR}/tests/windows/CMakeLists.txt")
    add_subdirectory("${CMAKE_SOURCE_DIR}/tests/windows" "${CMAKE_BINARY_DIR}/tests/windows")
  endif()
endfunction()

# Export and import tables of every deliverable DLL, read back with objdump: each plug-in exports
# the two host entries and imports only from the host, its driver and the system's C runtime;
# each stand-in exports exactly the calls of the Windows form of its vendor library
# (driver/driver_calls.h).
function(ftbridge_windows_export_tests)
  if(NOT CMAKE_OBJDUMP OR NOT BUILD_TESTING)
    return()
  endif()
  set(script "${FTBRIDGE_WINDOWS_DIR}/check_exports.cmake")
  foreach(pair "ftd3xx_sim;D3XX" "ftd2xx_sim;D2XX")
    list(GET pair 0 target)
    list(GET pair 1 family)
    ftbridge_read_driver_calls("${FTBRIDGE_DRIVER_DIR}/driver_calls.h" ${family} WINDOWS calls)
    string(REPLACE ";" "," calls "${calls}")
    if(TARGET ${target})
      add_test(NAME windows.exports.${target}
               COMMAND "${CMAKE_COMMAND}" -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:${target}>
                       -DEXPECTED=${calls} -P "${script}")
      set_tests_properties(windows.exports.${target} PROPERTIES LABELS windows)
    endif()
  endforeach()
  set(system_imports KERNEL32.dll,msvcrt.dll,libmex.dll,libmx.dll)
  foreach(command ${FTBRIDGE_COMMANDS})
    if(NOT TARGET ${command})
      continue()
    endif()
    set(driver_dll "FT${FTBRIDGE_FAMILY_DRIVER_${FTBRIDGE_COMMAND_${command}_FAMILY}}.dll")
    add_test(NAME windows.exports.${command}
             COMMAND "${CMAKE_COMMAND}" -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:${command}>
                     -DEXPECTED=mexFunction,mexfilerequiredapiversion
                     -DALLOWED_IMPORTS=${system_imports},${driver_dll}
                     -P "${script}")
    set_tests_properties(windows.exports.${command} PROPERTIES LABELS windows)
  endforeach()
endfunction()

# ---- the release zips -----------------------------------------------------------------------------
# Target release: ftbridge-<version>-win64.zip (the toolbox folder) and, with the bench,
# ftbridge-<version>-win64-sim.zip (the bench's folder) in the build folder, each made of what
# `cmake --install` puts into that folder (components toolbox and bench), so a zip and an
# installed folder never differ.
function(ftbridge_windows_release)
  set(zips "toolbox=${FTBRIDGE_TOOLBOX_DIR}=ftbridge-${PROJECT_VERSION}-win64.zip")
  if(FTBRIDGE_BENCH_TOOLBOX_DIR)
    list(APPEND zips "bench=${FTBRIDGE_BENCH_TOOLBOX_DIR}=ftbridge-${PROJECT_VERSION}-win64-sim.zip")
  endif()
  string(REPLACE ";" "," zips_argument "${zips}")
  add_custom_target(release
      COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR}
              -DSTAGING=${CMAKE_BINARY_DIR}/release-staging "-DZIPS=${zips_argument}"
              -P "${FTBRIDGE_WINDOWS_DIR}/make_release.cmake"
      COMMENT "Release zips in ${CMAKE_BINARY_DIR}"
      VERBATIM)
  get_property(plugins GLOBAL PROPERTY FTBRIDGE_PLUGINS)
  add_dependencies(release ${plugins})
  foreach(target simbench_core ftd3xx_sim ftd2xx_sim)
    if(TARGET ${target})
      add_dependencies(release ${target})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL ftbridge_windows_release)
