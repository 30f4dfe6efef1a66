# The host the plug-ins are built for, and add_mex_plugin, which every plug-in is built with.
#
# Sections, one per concern, so that a further host or platform adds a branch in each:
#   1. Finding the host (MEX_HOST = octave | matlab). Each branch provides
#        MEX_EXTENSION            the host's plug-in file extension, with its dot
#        ftbridge_mex_host        an interface target: the host's mex.h, the definitions every
#                                 source that includes it must share, and the host libraries
#                                 that resolve its calls. Whatever calls the host links it, so
#                                 the host libraries come after every static library that
#                                 needs them on the link line.
#      and, for Octave, OCTAVE_CLI_EXECUTABLE (the tests run it), OCTAVE_INCLUDE_DIR and
#      OCTAVE_LIBRARY_DIR (the unit tests and the benchmarks' baseline plug-ins use them).
#   2. The run path rule: mex_plugin_run_path(<folder> <variable>) turns the folder of a driver
#      library into the run-path entry a plug-in in MEX_OUTPUT_DIR finds it by.
#   3. add_mex_plugin(<command> SOURCES <src>... [LIBRARIES <target>...] DRIVER <target>)
#      Builds one host plug-in named after its command: a shared library with the host's extension
#      that exports only mexFunction and mexfilerequiredapiversion, linked to the static libraries
#      it uses (keeping only the functions it calls, on ELF systems) and to its driver library,
#      which it finds at run time through the run path that the driver target carries in its
#      property FTBRIDGE_RUN_PATH (set with mex_plugin_run_path).
#      A help file <command>.m beside the first source is copied next to the plug-in, where the
#      host's help finds it.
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

# 3. Plug-ins ----------------------------------------------------------------------------------
set(FTBRIDGE_PLUGIN_EXPORTS "${CMAKE_CURRENT_LIST_DIR}/plugin_exports.map")

function(add_mex_plugin name)
  cmake_parse_arguments(PLUGIN "" "DRIVER" "SOURCES;LIBRARIES" ${ARGN})
  set(link_items ${PLUGIN_LIBRARIES} ${PLUGIN_DRIVER} ftbridge_mex_host)
  # The Octave package (OctavePackage.cmake) builds every plug-in recorded here.
  set_property(GLOBAL APPEND PROPERTY FTBRIDGE_PLUGINS ${name})
  if(MEX_HOST STREQUAL "octave")
    # Octave's build tool generates no interface-version query: platform/ compiles one, once.
    add_library(${name} MODULE ${PLUGIN_SOURCES} $<TARGET_OBJECTS:ftbridge_mex_api_version>)
    target_link_libraries(${name} PRIVATE ${link_items})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${MEX_EXTENSION}")
    if(NOT APPLE AND NOT WIN32)
      # Only the two host entry points leave the plug-in, so plug-ins loaded into one global
      # symbol scope never bind to each other's helpers.
      target_link_options(${name} PRIVATE "-Wl,--version-script=${FTBRIDGE_PLUGIN_EXPORTS}")
      set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${FTBRIDGE_PLUGIN_EXPORTS}")
    endif()
  else()
    # matlab_add_mex links MATLAB's libraries with the plain signature of target_link_libraries,
    # and CMake refuses to mix the two signatures on one target: everything else the plug-in links
    # goes in through LINK_TO, and nothing below calls target_link_libraries on it. It also
    # compiles MATLAB's interface-version source in and applies MATLAB's export list. It links
    # with --as-needed and puts MATLAB's libraries first, where they satisfy nothing of the
    # static libraries yet: ftbridge_mex_host brings them again after those.
    matlab_add_mex(NAME ${name} MODULE ${MATLAB_MEX_API} SRC ${PLUGIN_SOURCES} LINK_TO ${link_items})
  endif()
  if(NOT APPLE AND NOT WIN32)
    # A plug-in whose driver library is missing from its link line must fail here, not load by
    # chance later because another plug-in brought the same names into the host's scope. The
    # sections nothing in the plug-in reaches are dropped, so a plug-in carries only the
    # functions it calls of the static libraries, not every function of an object it takes one
    # from (a close command no register read, a register write no read).
    target_link_options(${name} PRIVATE "-Wl,--no-undefined" "-Wl,--gc-sections")
  endif()
  get_target_property(plugin_rpath ${PLUGIN_DRIVER} FTBRIDGE_RUN_PATH)
  if(NOT plugin_rpath)
    message(FATAL_ERROR "add_mex_plugin(${name}): driver target ${PLUGIN_DRIVER} has no FTBRIDGE_RUN_PATH")
  endif()
  # The build uses the install run path as it is, so CMake never pads it for a later rewrite
  # (padding leaves empty entries, which the loader reads as the current folder). The output
  # folders are generator expressions so that multi-configuration generators (Visual Studio,
  # Xcode) put the plug-ins beside their help files too, not in a per-configuration subfolder.
  set_target_properties(${name} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "$<1:${MEX_OUTPUT_DIR}>"
      RUNTIME_OUTPUT_DIRECTORY "$<1:${MEX_OUTPUT_DIR}>"
      BUILD_WITH_INSTALL_RPATH ON
      INSTALL_RPATH "${plugin_rpath}")
  list(GET PLUGIN_SOURCES 0 first_source)
  get_filename_component(source_dir "${first_source}" DIRECTORY)
  if(NOT IS_ABSOLUTE "${source_dir}")
    set(source_dir "${CMAKE_CURRENT_SOURCE_DIR}/${source_dir}")
  endif()
  if(EXISTS "${source_dir}/${name}.m")
    configure_file("${source_dir}/${name}.m" "${MEX_OUTPUT_DIR}/${name}.m" COPYONLY)
    install(FILES "${source_dir}/${name}.m" DESTINATION "${FTBRIDGE_TOOLBOX_DIR}")
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION "${FTBRIDGE_TOOLBOX_DIR}"
          RUNTIME DESTINATION "${FTBRIDGE_TOOLBOX_DIR}")
endfunction()
