# How every plug-in is built, on each route: Octave (MexHost.cmake), MATLAB (MexHost.cmake,
# through FindMatlab) and the Windows cross build (WindowsBuild.cmake). The host file included
# before this one sets FTBRIDGE_MEX_ROUTE, MEX_EXTENSION and the target ftbridge_mex_host.
#
# add_mex_plugin(<name> SOURCES <src>... [LIBRARIES <target>...] DRIVER <target> [HELP <file>]
#                [BENCH])
#   Builds one host plug-in: a shared library with the host's extension that exports only
#   mexFunction and mexfilerequiredapiversion, linked to the static libraries it uses (keeping
#   only the functions it calls, on ELF systems) and to its driver library, which it finds at
#   run time through the run path that the driver target carries in its property
#   FTBRIDGE_RUN_PATH (set with mex_plugin_run_path; a Windows DLL finds its driver beside it).
#   The help file is copied next to the plug-in, where the host's help finds it, and installed
#   with it; the target keeps its path in FTBRIDGE_HELP_FILE (the Octave package reads it).
#   BENCH marks a part of the simulated bench (simbench): on Windows it is installed only into the
#   bench's folder, and it shares the bench DLLs' C++ runtime instead of carrying its own.
#
# ftbridge_add_commands(<family> LINK <target> DRIVER <target>)
#   One plug-in per row of the table of the commands (commands.tsv, read by the top level) that
#   belongs to <family>: its sources and help file, linked to platform/ or to the family's link
#   library <LINK> as its row says, and to the family's driver <DRIVER>.

set(FTBRIDGE_PLUGIN_EXPORTS "${CMAKE_CURRENT_LIST_DIR}/plugin_exports.map")

function(add_mex_plugin name)
  cmake_parse_arguments(PLUGIN "BENCH" "DRIVER;HELP" "SOURCES;LIBRARIES" ${ARGN})
  set(link_items ${PLUGIN_LIBRARIES} ${PLUGIN_DRIVER} ftbridge_mex_host)
  set(toolbox_only "")
  # The Octave package (OctavePackage.cmake) builds every plug-in recorded here.
  set_property(GLOBAL APPEND PROPERTY FTBRIDGE_PLUGINS ${name})
  if(FTBRIDGE_MEX_ROUTE STREQUAL "matlab")
    # matlab_add_mex links MATLAB's libraries with the plain signature of target_link_libraries,
    # and CMake refuses to mix the two signatures on one target: everything else the plug-in links
    # goes in through LINK_TO, and nothing below calls target_link_libraries on it. It also
    # compiles MATLAB's interface-version source in and applies MATLAB's export list. It links
    # with --as-needed and puts MATLAB's libraries first, where they satisfy nothing of the
    # static libraries yet: ftbridge_mex_host brings them again after those.
    matlab_add_mex(NAME ${name} MODULE ${MATLAB_MEX_API} SRC ${PLUGIN_SOURCES} LINK_TO ${link_items})
  else()
    # Octave's build tool generates no interface-version query, and the Windows route builds
    # against Octave's header: platform/ compiles one, once.
    if(FTBRIDGE_MEX_ROUTE STREQUAL "windows")
      _ftbridge_windows_plugin(${name} "${PLUGIN_SOURCES}" ${PLUGIN_BENCH})
      # The bench's own copy of a command, built against the stand-in (see WindowsBuild.cmake).
      get_target_property(bench_driver ${PLUGIN_DRIVER} FTBRIDGE_BENCH_DRIVER)
      if(NOT PLUGIN_BENCH AND bench_driver AND FTBRIDGE_BENCH_TOOLBOX_DIR)
        set(twin ${name}_bench)
        _ftbridge_windows_plugin(${twin} "${PLUGIN_SOURCES}" FALSE)
        # The stand-in comes first on the link line, so it, not the driver the static libraries
        # bring, resolves the driver calls; the release check reads every plug-in's imports.
        target_link_libraries(${twin} PRIVATE ${PLUGIN_LIBRARIES} ${bench_driver} ${PLUGIN_DRIVER}
                              ftbridge_mex_host)
        set_target_properties(${twin} PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX "${MEX_EXTENSION}"
            RUNTIME_OUTPUT_DIRECTORY "$<1:${FTBRIDGE_BENCH_MEX_DIR}>")
        set_property(GLOBAL APPEND PROPERTY FTBRIDGE_BENCH_PLUGINS ${twin})
        ftbridge_install_toolbox(TARGETS ${twin} BENCH_ONLY)
        set(toolbox_only TOOLBOX_ONLY)
      endif()
    else()
      add_library(${name} MODULE ${PLUGIN_SOURCES} $<TARGET_OBJECTS:ftbridge_mex_api_version>)
      if(NOT APPLE AND NOT WIN32)
        # Only the two host entry points leave the plug-in, so plug-ins loaded into one global
        # symbol scope never bind to each other's helpers.
        target_link_options(${name} PRIVATE "-Wl,--version-script=${FTBRIDGE_PLUGIN_EXPORTS}")
        set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${FTBRIDGE_PLUGIN_EXPORTS}")
      endif()
    endif()
    target_link_libraries(${name} PRIVATE ${link_items})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${MEX_EXTENSION}")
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
  if(PLUGIN_HELP)
    if(NOT IS_ABSOLUTE "${PLUGIN_HELP}")
      set(PLUGIN_HELP "${CMAKE_CURRENT_SOURCE_DIR}/${PLUGIN_HELP}")
    endif()
    get_filename_component(help_name "${PLUGIN_HELP}" NAME)
    if(NOT help_name STREQUAL "${name}.m" OR NOT EXISTS "${PLUGIN_HELP}")
      message(FATAL_ERROR "add_mex_plugin(${name}): no help file ${name}.m at '${PLUGIN_HELP}'")
    endif()
    configure_file("${PLUGIN_HELP}" "${MEX_OUTPUT_DIR}/${name}.m" COPYONLY)
    set_target_properties(${name} PROPERTIES FTBRIDGE_HELP_FILE "${PLUGIN_HELP}")
  endif()
  set(bench_only "")
  if(PLUGIN_BENCH)
    set(bench_only BENCH_ONLY)
  endif()
  ftbridge_install_toolbox(TARGETS ${name} ${toolbox_only} ${bench_only})
  if(PLUGIN_HELP)
    ftbridge_install_toolbox(FILES ${PLUGIN_HELP} ${bench_only})
  endif()
endfunction()

# The Windows DLL of one plug-in: its export list is the .def file; the C++ runtime is carried
# statically, so a host loads the plug-in with only its driver DLL, the host's DLLs and the
# system's own.
function(_ftbridge_windows_plugin target sources bench)
  add_library(${target} SHARED ${sources} $<TARGET_OBJECTS:ftbridge_mex_api_version>
              "${FTBRIDGE_WINDOWS_DIR}/plugin_exports.def")
  if(bench)
    # It hands C++ objects to and from the bench core's DLL: one runtime for both.
  elseif(MSVC)
    set_property(TARGET ${target} PROPERTY MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  else()
    target_link_options(${target} PRIVATE -static)
  endif()
  set_target_properties(${target} PROPERTIES ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/implib/${target}")
endfunction()

function(ftbridge_add_commands family)
  cmake_parse_arguments(FAMILY "" "LINK;DRIVER" "" ${ARGN})
  foreach(command ${FTBRIDGE_COMMANDS_${family}})
    if(FTBRIDGE_COMMAND_${command}_LINKS STREQUAL "link")
      set(libraries ${FAMILY_LINK})
    else()
      set(libraries ftbridge_platform)
    endif()
    add_mex_plugin(${command} SOURCES ${FTBRIDGE_COMMAND_${command}_SOURCES}
                   HELP "${FTBRIDGE_COMMAND_${command}_HELP}"
                   LIBRARIES ${libraries} DRIVER ${FAMILY_DRIVER})
  endforeach()
endfunction()
