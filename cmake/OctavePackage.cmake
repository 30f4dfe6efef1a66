# The Octave package: target octave_package makes ftbridge-<version>.tar.gz in the build folder,
# which `pkg install` accepts on a machine with Octave's development files. The package carries
# the sources of every plug-in and of the simulated driver libraries, in the source tree's
# layout under src/, and a Makefile that builds them with mkoctfile at install time into the
# package's architecture folder, where the plug-ins find their driver library through the run
# path $ORIGIN. D3XX_LIBRARY / D2XX_LIBRARY in the environment at install time name vendor
# libraries for the sup* / hip* plug-ins instead of the simulated ones.
#
# What the Makefile builds is not written by hand: when the configure step ends, the plug-in
# targets (add_mex_plugin records them) and the libraries they link are read back from CMake --
# sources, include folders, definitions, version scripts, help files -- and written out as make
# rules (src/targets.mk), so the package follows the build as it changes.

set(FTBRIDGE_PACKAGE_NAME "ftbridge")
set(FTBRIDGE_PACKAGE_ARCHIVE "${CMAKE_BINARY_DIR}/${FTBRIDGE_PACKAGE_NAME}-${PROJECT_VERSION}.tar.gz")
set(FTBRIDGE_PACKAGE_STAGING "${CMAKE_BINARY_DIR}/octave-package")

# Driver targets the plug-ins link, the environment variable that can name a vendor library in
# their place at install time, and the simulated library the package builds otherwise.
set(FTBRIDGE_PACKAGE_DRIVERS "ftbridge_d3xx=D3XX_LIBRARY=ftd3xx_sim" "ftbridge_d2xx=D2XX_LIBRARY=ftd2xx_sim")
# The host's own libraries, which mkoctfile links by itself.
set(FTBRIDGE_PACKAGE_HOST_LIBRARIES octinterp octave)

function(_ftbridge_package_path out path)
  file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
  set(${out} "${relative}" PARENT_SCOPE)
endfunction()

# A link item as a plain name: generator expressions the package can follow are unwrapped, any
# other is dropped.
function(_ftbridge_link_item out item)
  if(item MATCHES "^\\$<LINK_ONLY:(.*)>$" OR item MATCHES "^\\$<BUILD_INTERFACE:(.*)>$")
    set(item "${CMAKE_MATCH_1}")
  endif()
  if(item MATCHES "\\$<")
    set(item "")
  endif()
  set(${out} "${item}" PARENT_SCOPE)
endfunction()

function(_ftbridge_source_dirs out dirs)
  set(kept "")
  foreach(dir ${dirs})
    _ftbridge_link_item(dir "${dir}")
    if(dir AND IS_ABSOLUTE "${dir}" AND dir MATCHES "^${CMAKE_SOURCE_DIR}/")
      _ftbridge_package_path(relative "${dir}")
      list(APPEND kept "${relative}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# Everything a target is built from in the package: its sources and those of the static and
# object libraries it links (the package builds them into the plug-in), include folders and
# definitions, the shared libraries and drivers it links, and its linker version script.
function(_ftbridge_package_target target)
  set(sources "")
  set(includes "")
  set(definitions "")
  set(shared "")
  set(drivers "")
  set(system "")
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    get_target_property(source_dir ${current} SOURCE_DIR)
    if(current STREQUAL target OR type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
      get_target_property(target_sources ${current} SOURCES)
      foreach(source ${target_sources})
        if(NOT IS_ABSOLUTE "${source}")
          set(source "${source_dir}/${source}")
        endif()
        if(source MATCHES "\\.(c|cc|cpp|cxx)$")
          _ftbridge_package_path(relative "${source}")
          list(APPEND sources "${relative}")
        endif()
      endforeach()
      get_target_property(dirs ${current} INCLUDE_DIRECTORIES)
      _ftbridge_source_dirs(dirs "${dirs}")
      list(APPEND includes ${dirs})
      get_target_property(defs ${current} COMPILE_DEFINITIONS)
      if(defs)
        list(APPEND definitions ${defs})
      endif()
      set(link_properties LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    else()
      set(link_properties INTERFACE_LINK_LIBRARIES)
    endif()
    get_target_property(dirs ${current} INTERFACE_INCLUDE_DIRECTORIES)
    _ftbridge_source_dirs(dirs "${dirs}")
    list(APPEND includes ${dirs})
    foreach(property ${link_properties})
      get_target_property(items ${current} ${property})
      foreach(item ${items})
        _ftbridge_link_item(item "${item}")
        set(driver_variable "")
        foreach(entry ${FTBRIDGE_PACKAGE_DRIVERS})
          string(REPLACE "=" ";" fields "${entry}")
          list(GET fields 0 driver_target)
          if(item STREQUAL driver_target)
            list(GET fields 1 driver_variable)
          endif()
        endforeach()
        if(driver_variable)
          list(APPEND drivers ${driver_variable})
          # The driver target brings our declarations of its calls.
          get_target_property(dirs ${item} INTERFACE_INCLUDE_DIRECTORIES)
          _ftbridge_source_dirs(dirs "${dirs}")
          list(APPEND includes ${dirs})
        elseif(item IN_LIST FTBRIDGE_PACKAGE_HOST_LIBRARIES)
        elseif(item STREQUAL "Threads::Threads")
          list(APPEND system "-pthread")
        elseif(TARGET ${item})
          get_target_property(item_type ${item} TYPE)
          if(item_type STREQUAL "SHARED_LIBRARY")
            list(APPEND shared ${item})
            get_target_property(dirs ${item} INTERFACE_INCLUDE_DIRECTORIES)
            _ftbridge_source_dirs(dirs "${dirs}")
            list(APPEND includes ${dirs})
          elseif(item_type MATCHES "^(STATIC|OBJECT|INTERFACE)_LIBRARY$")
            list(APPEND pending ${item})
          endif()
        elseif(item MATCHES "^-")
          list(APPEND system "${item}")
        elseif(item)
          list(APPEND system "-l${item}")
        endif()
      endforeach()
    endforeach()
  endwhile()

  set(version_script "")
  get_target_property(options ${target} LINK_OPTIONS)
  foreach(option ${options})
    if(option MATCHES "--version-script=(.*)$")
      _ftbridge_package_path(version_script "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  foreach(list sources includes definitions shared drivers system)
    list(REMOVE_DUPLICATES ${list})
    set(PACKAGE_${list} "${${list}}" PARENT_SCOPE)
  endforeach()
  set(PACKAGE_version_script "${version_script}" PARENT_SCOPE)
endfunction()

function(_ftbridge_library_file out target)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(soversion ${target} SOVERSION)
  set(file "lib${name}.so")
  if(soversion)
    set(file "${file}.${soversion}")
  endif()
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# Make rules for one target: an object rule per source, then the link rule.
function(_ftbridge_package_rules out target kind)
  _ftbridge_package_target(${target})
  set(flags "")
  foreach(dir ${PACKAGE_includes})
    string(APPEND flags " -I${dir}")
  endforeach()
  foreach(definition ${PACKAGE_definitions})
    string(APPEND flags " -D${definition}")
  endforeach()
  set(rules "")
  set(objects "")
  foreach(source ${PACKAGE_sources})
    string(REGEX REPLACE "\\.[a-z]+$" ".o" object "obj/${target}/${source}")
    list(APPEND objects "${object}")
    if(kind STREQUAL "plugin")
      string(APPEND rules "${object}: ${source}\n\t@mkdir -p $(@D)\n\tCXXFLAGS=\"$(PLUGIN_CXXFLAGS)\" $(MKOCTFILE) --mex${flags} -c $< -o $@\n")
    else()
      string(APPEND rules "${object}: ${source}\n\t@mkdir -p $(@D)\n\t$(CXX) $(LIBRARY_CXXFLAGS)${flags} -c $< -o $@\n")
    endif()
  endforeach()
  string(REPLACE ";" " " objects "${objects}")

  set(links "")
  set(prerequisites "")
  foreach(library ${PACKAGE_shared})
    _ftbridge_library_file(file ${library})
    string(APPEND links " -L$(ARCH_DIR) -l:${file}")
    string(APPEND prerequisites " $(ARCH_DIR)/${file}")
  endforeach()
  foreach(variable ${PACKAGE_drivers})
    string(APPEND links " $(${variable}_LINK)")
    string(APPEND prerequisites " $(${variable}_PREREQUISITE)")
  endforeach()
  foreach(item ${PACKAGE_system})
    string(APPEND links " ${item}")
  endforeach()
  if(PACKAGE_version_script)
    string(APPEND links " -Wl,--version-script=${PACKAGE_version_script}")
  endif()

  if(kind STREQUAL "plugin")
    set(output "$(ARCH_DIR)/${target}.mex")
    # mkoctfile hands its arguments to a shell once more, hence the escaped $ORIGIN.
    string(APPEND rules "${output}: ${objects} |${prerequisites}\n\t@mkdir -p $(@D)\n\t$(MKOCTFILE) --mex -o $@ ${objects}${links} '-Wl,-rpath,\\$$ORIGIN'\n")
    # The plug-in's help file (add_mex_plugin records it) goes beside the plug-in, where help
    # finds it.
    get_target_property(help_file ${target} FTBRIDGE_HELP_FILE)
    if(help_file)
      _ftbridge_package_path(help "${help_file}")
      string(APPEND rules "$(ARCH_DIR)/${target}.m: ${help}\n\t@mkdir -p $(@D)\n\tcp $< $@\n")
      string(APPEND rules "PLUGINS += $(ARCH_DIR)/${target}.m\n")
      set_property(GLOBAL APPEND PROPERTY FTBRIDGE_PACKAGE_FILES "${help}")
    endif()
    string(APPEND rules "PLUGINS += ${output}\n\n")
  else()
    _ftbridge_library_file(file ${target})
    set(output "$(ARCH_DIR)/${file}")
    string(APPEND rules "${output}: ${objects} |${prerequisites}\n\t@mkdir -p $(@D)\n\t$(CXX) -shared -o $@ ${objects} -Wl,-soname,${file}${links} '-Wl,-rpath,$$ORIGIN'\n")
    string(APPEND rules "LIBRARIES += ${output}\n\n")
  endif()
  set_property(GLOBAL APPEND PROPERTY FTBRIDGE_PACKAGE_FILES ${PACKAGE_sources})
  if(PACKAGE_version_script)
    set_property(GLOBAL APPEND PROPERTY FTBRIDGE_PACKAGE_FILES "${PACKAGE_version_script}")
  endif()
  # Headers: everything in the include folders the package carries.
  foreach(dir ${PACKAGE_includes})
    file(GLOB headers RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/${dir}/*.h")
    set_property(GLOBAL APPEND PROPERTY FTBRIDGE_PACKAGE_FILES ${headers})
  endforeach()
  set(${out} "${rules}" PARENT_SCOPE)
  set(PACKAGE_shared "${PACKAGE_shared}" PARENT_SCOPE)
endfunction()

function(ftbridge_octave_package)
  get_property(plugins GLOBAL PROPERTY FTBRIDGE_PLUGINS)
  set(rules "# Written by cmake/OctavePackage.cmake from the build's targets; do not edit.\n\n")
  set(libraries "")
  # The drivers' link options come first: make reads a rule's prerequisites as it reads the rule.
  foreach(entry ${FTBRIDGE_PACKAGE_DRIVERS})
    string(REPLACE "=" ";" fields "${entry}")
    list(GET fields 1 variable)
    list(GET fields 2 simulated)
    _ftbridge_library_file(file ${simulated})
    list(APPEND libraries ${simulated})
    # A vendor library is linked by its folder and file name and found through its folder; its
    # path reaches the linker in a response file the Makefile writes (obj/<variable>.rsp), never
    # through make's expansion or a shell's parsing ($(value ...) reads it unexpanded).
    string(APPEND rules "ifeq ($(strip $(value ${variable})),)\n"
                        "${variable}_LINK := -L$(ARCH_DIR) -l:${file}\n"
                        "${variable}_PREREQUISITE := $(ARCH_DIR)/${file}\n"
                        "else\n"
                        "${variable}_LINK := -Wl,@obj/${variable}.rsp\n"
                        "${variable}_PREREQUISITE := obj/${variable}.rsp\n"
                        "endif\n\n")
  endforeach()
  foreach(plugin ${plugins})
    _ftbridge_package_rules(plugin_rules ${plugin} plugin)
    string(APPEND rules "${plugin_rules}")
    list(APPEND libraries ${PACKAGE_shared})
  endforeach()
  # The simulated libraries, and the libraries they link in turn.
  set(built "")
  while(libraries)
    list(POP_FRONT libraries library)
    if(library IN_LIST built)
      continue()
    endif()
    list(APPEND built ${library})
    _ftbridge_package_rules(library_rules ${library} library)
    string(APPEND rules "${library_rules}")
    list(APPEND libraries ${PACKAGE_shared})
  endwhile()

  set(package_src "${FTBRIDGE_PACKAGE_STAGING}/generated")
  file(MAKE_DIRECTORY "${package_src}")
  file(WRITE "${package_src}/targets.mk.in" "${rules}")
  configure_file("${package_src}/targets.mk.in" "${package_src}/targets.mk" COPYONLY)
  string(TIMESTAMP FTBRIDGE_PACKAGE_DATE "%Y-%m-%d" UTC)
  configure_file("${CMAKE_SOURCE_DIR}/toolbox/package/DESCRIPTION.in" "${package_src}/DESCRIPTION" @ONLY)
  # The INDEX lists each family's commands (FTBRIDGE_INDEX_<family>) in the order of commands.tsv.
  foreach(family ${FTBRIDGE_FAMILIES})
    list(TRANSFORM FTBRIDGE_COMMANDS_${family} PREPEND " " OUTPUT_VARIABLE entries)
    string(JOIN "\n" FTBRIDGE_INDEX_${family} ${entries})
  endforeach()
  # and the toolbox's functions as Contents.m lists them (Toolbox.cmake).
  set(entries "")
  foreach(function_file ${FTBRIDGE_TOOLBOX_FUNCTIONS})
    get_filename_component(name "${function_file}" NAME_WE)
    list(APPEND entries " ${name}")
  endforeach()
  string(JOIN "\n" FTBRIDGE_INDEX_TOOLBOX ${entries})
  configure_file("${CMAKE_SOURCE_DIR}/toolbox/package/INDEX.in" "${package_src}/INDEX" @ONLY)

  get_property(files GLOBAL PROPERTY FTBRIDGE_PACKAGE_FILES)
  list(REMOVE_DUPLICATES files)
  # The package's files: source path = path in the package.
  set(manifest "")
  foreach(file ${files})
    list(APPEND manifest "${CMAKE_SOURCE_DIR}/${file}=src/${file}")
  endforeach()
  list(APPEND manifest
       "${package_src}/targets.mk=src/targets.mk"
       "${CMAKE_SOURCE_DIR}/toolbox/package/Makefile=src/Makefile"
       "${package_src}/DESCRIPTION=DESCRIPTION"
       "${package_src}/INDEX=INDEX"
       "${CMAKE_SOURCE_DIR}/LICENSE=COPYING"
       "${CMAKE_BINARY_DIR}/toolbox/Contents.m=inst/Contents.m"
       "${CMAKE_BINARY_DIR}/toolbox/ftbridge.m=inst/ftbridge.m"
       "${CMAKE_SOURCE_DIR}/toolbox/package/PKG_ADD=inst/PKG_ADD"
       "${CMAKE_SOURCE_DIR}/toolbox/package/PKG_DEL=inst/PKG_DEL")
  # The documents, as the toolbox folder carries them (Toolbox.cmake): pkg installs doc/ into the
  # package's folder, where Contents.m is, so the paths the help texts name hold there too. The
  # licence is the package's COPYING, and LICENSE in its folder as well, where the documents'
  # links find it.
  foreach(entry ${FTBRIDGE_TOOLBOX_DOCS})
    string(REGEX REPLACE "^[^=]*=" "" place "${entry}")
    if(place MATCHES "^doc/")
      list(APPEND manifest "${FTBRIDGE_TOOLBOX_DOC_DIR}/${place}=${place}")
    else()
      list(APPEND manifest "${FTBRIDGE_TOOLBOX_DOC_DIR}/${place}=inst/${place}")
    endif()
  endforeach()
  foreach(class_file ${FTBRIDGE_TOOLBOX_CLASSES})
    get_filename_component(name "${class_file}" NAME)
    list(APPEND manifest "${class_file}=inst/${name}")
  endforeach()
  # The examples with their helpers (examples/private/), which the demo cannot run without; PKG_ADD
  # puts the folder on the path with the package.
  foreach(example ${FTBRIDGE_TOOLBOX_EXAMPLES})
    list(APPEND manifest "${CMAKE_SOURCE_DIR}/examples/${example}=inst/examples/${example}")
  endforeach()
  set(inputs "")
  foreach(entry ${manifest})
    string(REGEX REPLACE "=.*$" "" input "${entry}")
    list(APPEND inputs "${input}")
  endforeach()
  string(REPLACE ";" "\n" manifest_text "${manifest}")
  file(WRITE "${package_src}/manifest.txt.in" "${manifest_text}\n")
  configure_file("${package_src}/manifest.txt.in" "${package_src}/manifest.txt" COPYONLY)

  add_custom_command(
    OUTPUT "${FTBRIDGE_PACKAGE_ARCHIVE}"
    COMMAND "${CMAKE_COMMAND}" -DMANIFEST=${package_src}/manifest.txt
            -DSTAGING=${FTBRIDGE_PACKAGE_STAGING}/${FTBRIDGE_PACKAGE_NAME}
            -DARCHIVE=${FTBRIDGE_PACKAGE_ARCHIVE}
            -P "${CMAKE_SOURCE_DIR}/cmake/OctavePackageArchive.cmake"
    DEPENDS ${inputs} "${package_src}/manifest.txt" "${CMAKE_SOURCE_DIR}/cmake/OctavePackageArchive.cmake"
    COMMENT "Octave package ${FTBRIDGE_PACKAGE_ARCHIVE}"
    VERBATIM)
  add_custom_target(octave_package ALL DEPENDS "${FTBRIDGE_PACKAGE_ARCHIVE}")
endfunction()

if(MEX_HOST STREQUAL "octave" AND FTBRIDGE_BUILD_SIM AND NOT WIN32)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL ftbridge_octave_package)
endif()
