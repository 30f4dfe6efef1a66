# add_mex_plugin(<command> SOURCES <src>... DRIVER <target>)
# Builds one host plug-in named after its command: a shared library with the host's extension that
# exports only mexFunction and mexfilerequiredapiversion, linked to its driver library and able to
# find it at run time without a library path. A help file <command>.m beside the first source is
# copied next to the plug-in, where the host's help finds it.

set(FTBRIDGE_PLATFORM_SOURCES
    "${CMAKE_SOURCE_DIR}/platform/conversions.cpp"
    "${CMAKE_SOURCE_DIR}/platform/device_menu.cpp"
    "${CMAKE_SOURCE_DIR}/platform/host_input.cpp"
    "${CMAKE_SOURCE_DIR}/platform/host_text.cpp"
    "${CMAKE_SOURCE_DIR}/platform/host_interrupt.cpp"
    "${CMAKE_SOURCE_DIR}/platform/transfer_report.cpp"
    "${CMAKE_SOURCE_DIR}/platform/os_wait.cpp")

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
  message(STATUS "MEX host: Octave (${OCTAVE_INCLUDE_DIR})")
elseif(MEX_HOST STREQUAL "matlab")
  # Not testable on our machines: kept to what FindMatlab provides.
  find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY)
  # libut holds utIsInterruptPending, the host's pending Ctrl-C (platform/host_interrupt.cpp).
  find_library(MATLAB_UT_LIBRARY NAMES ut libut
               HINTS "${Matlab_ROOT_DIR}/bin/${Matlab_MEX_EXTENSION}" "${Matlab_ROOT_DIR}/bin/glnxa64"
                     "${Matlab_ROOT_DIR}/bin/maci64" "${Matlab_ROOT_DIR}/bin/maca64"
                     "${Matlab_ROOT_DIR}/extern/lib/win64/microsoft" REQUIRED)
  set(MEX_EXTENSION ".${Matlab_MEX_EXTENSION}")
  message(STATUS "MEX host: MATLAB (${Matlab_ROOT_DIR})")
else()
  message(FATAL_ERROR "MEX_HOST must be octave or matlab, not '${MEX_HOST}'")
endif()

set(FTBRIDGE_PLUGIN_EXPORTS "${CMAKE_SOURCE_DIR}/cmake/plugin_exports.map")

function(add_mex_plugin name)
  cmake_parse_arguments(PLUGIN "" "DRIVER" "SOURCES" ${ARGN})
  if(MEX_HOST STREQUAL "octave")
    add_library(${name} MODULE ${PLUGIN_SOURCES} ${FTBRIDGE_PLATFORM_SOURCES}
                "${CMAKE_SOURCE_DIR}/platform/mex_api_version.cpp")
    target_include_directories(${name} SYSTEM PRIVATE "${OCTAVE_INCLUDE_DIR}")
    target_link_directories(${name} PRIVATE "${OCTAVE_LIBRARY_DIR}")
    target_link_libraries(${name} PRIVATE octinterp octave)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${MEX_EXTENSION}")
    target_compile_definitions(${name} PRIVATE FTBRIDGE_HOST_OCTAVE)
  else()
    matlab_add_mex(NAME ${name} MODULE SRC ${PLUGIN_SOURCES} ${FTBRIDGE_PLATFORM_SOURCES})
    target_compile_definitions(${name} PRIVATE FTBRIDGE_HOST_MATLAB)
    target_link_libraries(${name} PRIVATE "${MATLAB_UT_LIBRARY}")
  endif()
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/platform")
  target_link_libraries(${name} PRIVATE ${PLUGIN_DRIVER})
  if(MEX_HOST STREQUAL "octave" AND NOT APPLE AND NOT WIN32)
    # Only the two host entry points leave the plug-in, so plug-ins loaded into one global symbol
    # scope never bind to each other's helpers. (matlab_add_mex applies MATLAB's own export list.)
    target_link_options(${name} PRIVATE "-Wl,--version-script=${FTBRIDGE_PLUGIN_EXPORTS}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${FTBRIDGE_PLUGIN_EXPORTS}")
  endif()
  # The driver library is found through the run path, the same in the build tree and once
  # installed (plug-ins in mex/, the simulated libraries beside it in lib/): the simulated
  # libraries relative to the plug-in, a vendor library named by path in its own folder. The
  # build uses the install run path as it is, so CMake never pads it for a later rewrite (padding
  # leaves empty entries, which the loader reads as the current folder).
  string(REPLACE "${FTBRIDGE_SIM_LIBRARY_DIR}" "$ORIGIN/../lib" plugin_rpath "${FTBRIDGE_DRIVER_RPATH}")
  set_target_properties(${name} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "${MEX_OUTPUT_DIR}"
      RUNTIME_OUTPUT_DIRECTORY "${MEX_OUTPUT_DIR}"
      BUILD_WITH_INSTALL_RPATH ON
      INSTALL_RPATH "${plugin_rpath}")
  list(GET PLUGIN_SOURCES 0 first_source)
  get_filename_component(source_dir "${first_source}" DIRECTORY)
  if(NOT IS_ABSOLUTE "${source_dir}")
    set(source_dir "${CMAKE_CURRENT_SOURCE_DIR}/${source_dir}")
  endif()
  if(EXISTS "${source_dir}/${name}.m")
    configure_file("${source_dir}/${name}.m" "${MEX_OUTPUT_DIR}/${name}.m" COPYONLY)
    install(FILES "${source_dir}/${name}.m" DESTINATION mex)
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION mex RUNTIME DESTINATION mex)
endfunction()
