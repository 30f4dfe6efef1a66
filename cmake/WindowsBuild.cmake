# Windows: the plug-ins as .mexw64 DLLs, the simulated bench's DLLs and the tests, cross-built with
# MinGW-w64 (toolchain windows/mingw-w64-x86_64.cmake, preset windows-cross) and run under wine.
#
# The build is a MATLAB build: no MATLAB exists on the build machine, so the plug-ins are compiled
# against Octave's published mex.h and linked to import stubs of the host's libmex.dll, libmx.dll
# and libut.dll, which this file makes from the one list of MATLAB's export names
# (platform/matlab_api.tsv, read by MatlabApi.cmake); the name map made from the same list is
# forced into every source (platform/matlab_windows.h). Each plug-in exports only what
# windows/plugin_exports.def lists.
#
# The plug-ins of the toolbox import the vendor's driver DLLs, FTD3XX.dll and FTD2XX.dll, through
# import stubs made from our declarations of the driver calls (or through the vendor's import
# libraries named by D3XX_LIBRARY / D2XX_LIBRARY). The bench's stand-ins carry names of their own
# (ftd3xx_sim.dll, ftd2xx_sim.dll) and the bench's folder gets a second set of plug-ins built
# against them, so a plug-in of the bench can never be taken for one of the toolbox, nor a
# stand-in for the vendor's DLL, even in one process.
#
# Included from the top-level CMakeLists.txt in place of MexHost; add_mex_plugin (MexPlugins.cmake)
# takes its Windows branch on FTBRIDGE_MEX_ROUTE.

set(FTBRIDGE_WINDOWS_DIR "${CMAKE_CURRENT_LIST_DIR}/windows")
set(MEX_EXTENSION ".mexw64")
set(FTBRIDGE_MEX_ROUTE "windows")
# The bench's copies of the plug-ins, built against the stand-ins.
set(FTBRIDGE_BENCH_MEX_DIR "${CMAKE_BINARY_DIR}/mex-bench")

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

# ---- what the delivered DLLs carry ----------------------------------------------------------------
# No debug information and no time stamp in the DLLs, and no path of the build machine: the
# source and build folders are named relative to themselves wherever the compiler would record
# them (the build folder last, as it may lie inside the source folder and the last match wins).
if(MINGW)
  add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
  add_link_options("$<$<OR:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>>:-s>"
                   "-Wl,--no-insert-timestamp")
endif()

# ---- import stubs of the host's libraries --------------------------------------------------------
# MinGW's dlltool makes them; with MSVC (untested here) its librarian does.
if(NOT MSVC AND NOT CMAKE_DLLTOOL)
  find_program(CMAKE_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
endif()
# An import stub of <dll> from the module-definition file <def>, linked by whatever links <target>.
function(ftbridge_import_stub target dll def)
  get_filename_component(base "${dll}" NAME_WE)
  if(MSVC)
    set(stub "${FTBRIDGE_HOST_STUB_DIR}/${base}.lib")
    set(make_stub "${CMAKE_AR}" /nologo /machine:x64 "/def:${def}" "/out:${stub}")
  else()
    set(stub "${FTBRIDGE_HOST_STUB_DIR}/${base}.dll.a")
    set(make_stub "${CMAKE_DLLTOOL}" --input-def "${def}" --dllname ${dll} --output-lib "${stub}")
  endif()
  add_custom_command(OUTPUT "${stub}"
      COMMAND ${make_stub}
      DEPENDS "${def}"
      COMMENT "Import stub of ${dll}"
      VERBATIM)
  add_custom_target(${base}_stub DEPENDS "${stub}")
  add_dependencies(${target} ${base}_stub)
  target_link_libraries(${target} INTERFACE "${stub}")
endfunction()

include(MatlabApi)
ftbridge_read_matlab_api()
set(FTBRIDGE_HOST_STUB_DIR "${CMAKE_BINARY_DIR}/host-stubs")
file(MAKE_DIRECTORY "${FTBRIDGE_HOST_STUB_DIR}")
add_library(ftbridge_mex_host INTERFACE)
foreach(hostlib ${FTBRIDGE_MATLAB_LIBRARIES})
  ftbridge_matlab_import_def(${hostlib} "${FTBRIDGE_HOST_STUB_DIR}/${hostlib}.def")
  ftbridge_import_stub(ftbridge_mex_host ${hostlib}.dll "${FTBRIDGE_HOST_STUB_DIR}/${hostlib}.def")
endforeach()
ftbridge_matlab_name_map("${FTBRIDGE_HOST_STUB_DIR}/matlab_export_names.h")

# Everything that includes mex.h (the plug-ins' own sources and the static libraries) sees the same
# header, the same mapping to the names MATLAB exports, and MATLAB's interrupt query
# (platform/host_interrupt.cpp).
target_include_directories(ftbridge_mex_host SYSTEM INTERFACE "${OCTAVE_INCLUDE_DIR}" "${FTBRIDGE_HOST_STUB_DIR}")
target_compile_definitions(ftbridge_mex_host INTERFACE FTBRIDGE_HOST_MATLAB)
set(FTBRIDGE_MATLAB_NAME_MAP "${CMAKE_SOURCE_DIR}/platform/matlab_windows.h")
if(MSVC)
  target_compile_options(ftbridge_mex_host INTERFACE "/FI${FTBRIDGE_MATLAB_NAME_MAP}")
else()
  target_compile_options(ftbridge_mex_host INTERFACE -include "${FTBRIDGE_MATLAB_NAME_MAP}")
endif()

# A DLL finds its imports beside itself or on the system path: there is no run path to record.
function(mex_plugin_run_path folder variable)
  set(${variable} "${folder}" PARENT_SCOPE)
endfunction()

# ---- the vendor's driver DLLs and the bench's stand-ins -----------------------------------------
# The export list of the vendor's DLL and of each stand-in: the calls of the Windows form of the
# vendor's library, from the one list of driver calls (driver/driver_calls.h).
function(_ftbridge_driver_def family dllname file)
  ftbridge_read_driver_calls("${FTBRIDGE_DRIVER_DIR}/driver_calls.h" ${family} WINDOWS calls)
  set(def_text "; Generated from driver/driver_calls.h: the vendor's call names, nothing else.\nLIBRARY ${dllname}\nEXPORTS\n")
  foreach(call ${calls})
    string(APPEND def_text "    ${call}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${def_text}")
endfunction()

# Called by DriverLibraries.cmake for a family whose library is not named: <target> links an
# import stub of the vendor's DLL (FTD3XX.dll for ftd3xx_sim, FTD2XX.dll for ftd2xx_sim).
function(ftbridge_windows_vendor_driver target simulated)
  string(REGEX REPLACE "^ft(d[23]xx)_sim$" "\\1" family "${simulated}")
  string(TOUPPER "${family}" family)
  set(def "${CMAKE_BINARY_DIR}/driver-stubs/FT${family}.def")
  _ftbridge_driver_def(${family} FT${family}.dll "${def}")
  add_library(${target}_vendor INTERFACE)
  ftbridge_import_stub(${target}_vendor FT${family}.dll "${def}")
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES ${target}_vendor)
endfunction()

# Called after sim/ is added: each stand-in under a DLL name of its own.
function(ftbridge_windows_sim_targets)
  foreach(target ftd3xx_sim ftd2xx_sim)
    string(REGEX REPLACE "^ft(d[23]xx)_sim$" "\\1" family "${target}")
    string(TOUPPER "${family}" family)
    set(def_file "${CMAKE_BINARY_DIR}/sim-exports/${target}.def")
    _ftbridge_driver_def(${family} ${target}.dll "${def_file}")
    target_sources(${target} PRIVATE "${def_file}")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target} PREFIX "")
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
# the two host entries and imports from its driver (the vendor's DLL; the stand-in for the bench's
# copy), from the host's DLLs only names the list of MATLAB's exports gives them, and nothing but
# the system's C runtime besides; each stand-in exports exactly the calls of the Windows form of
# its vendor library (driver/driver_calls.h).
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
  # The host's names: each must be one the list of MATLAB's exports gives its DLL.
  set(system_imports KERNEL32.dll,msvcrt.dll,libmex.dll,libmx.dll,libut.dll)
  foreach(command ${FTBRIDGE_COMMANDS})
    if(NOT TARGET ${command})
      continue()
    endif()
    set(driver FT${FTBRIDGE_FAMILY_DRIVER_${FTBRIDGE_COMMAND_${command}_FAMILY}})
    string(TOLOWER "${driver}_sim" stand_in)
    foreach(variant "${command};${driver}.dll" "${command}_bench;${stand_in}.dll")
      list(GET variant 0 target)
      list(GET variant 1 driver_dll)
      if(NOT TARGET ${target})
        continue()
      endif()
      add_test(NAME windows.exports.${target}
               COMMAND "${CMAKE_COMMAND}" -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:${target}>
                       -DEXPECTED=mexFunction,mexfilerequiredapiversion
                       -DALLOWED_IMPORTS=${system_imports},${driver_dll}
                       -DREQUIRED_IMPORTS=${driver_dll}
                       -DHOST_API=ON
                       -P "${script}")
      set_tests_properties(windows.exports.${target} PROPERTIES LABELS windows)
    endforeach()
  endforeach()
endfunction()

# ---- the release zips -----------------------------------------------------------------------------
# Target release: ftbridge-<version>-win64.zip (the toolbox folder) and, with the bench,
# ftbridge-<version>-win64-sim.zip (the bench's folder) in the build folder, each made of what
# `cmake --install` puts into that folder (components toolbox and bench), so a zip and an
# installed folder never differ.
function(ftbridge_windows_release)
  find_program(FTBRIDGE_PYTHON NAMES python3 python)
  if(NOT FTBRIDGE_PYTHON)
    message(STATUS "No Python 3: no target release (the zips are packed by cmake/windows/make_zip.py)")
    return()
  endif()
  set(zips "toolbox=${FTBRIDGE_TOOLBOX_DIR}=ftbridge-${PROJECT_VERSION}-win64.zip")
  if(FTBRIDGE_BENCH_TOOLBOX_DIR)
    list(APPEND zips "bench=${FTBRIDGE_BENCH_TOOLBOX_DIR}=ftbridge-${PROJECT_VERSION}-win64-sim.zip")
  endif()
  string(REPLACE ";" "," zips_argument "${zips}")
  add_custom_target(release
      COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR}
              -DSTAGING=${CMAKE_BINARY_DIR}/release-staging "-DZIPS=${zips_argument}"
              -DSOURCE_DATE_EPOCH=${FTBRIDGE_SOURCE_DATE_EPOCH} -DPYTHON=${FTBRIDGE_PYTHON}
              -P "${FTBRIDGE_WINDOWS_DIR}/make_release.cmake"
      COMMENT "Release zips in ${CMAKE_BINARY_DIR}"
      VERBATIM)
  get_property(plugins GLOBAL PROPERTY FTBRIDGE_PLUGINS)
  get_property(bench_plugins GLOBAL PROPERTY FTBRIDGE_BENCH_PLUGINS)
  list(APPEND plugins ${bench_plugins})
  add_dependencies(release ${plugins})
  foreach(target simbench_core ftd3xx_sim ftd2xx_sim ftd3xx_tap ftd2xx_tap)
    if(TARGET ${target})
      add_dependencies(release ${target})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL ftbridge_windows_release)
