# The toolbox a user installs: `cmake --install` puts everything the host loads into one folder,
# <prefix>/${FTBRIDGE_TOOLBOX_DIR} (default ftbridge, a name no host function uses, so
# `help ftbridge` shows our Contents.m): the plug-ins with their help files, the bridge classes,
# simbench, the licence, the user guide, the bench's documentation and the examples. The
# simulated driver libraries go to <prefix>/lib beside it, which is where the plug-ins' run path
# ($ORIGIN/../lib) finds them, in the build tree (build/mex, build/lib) and once installed, so the
# installed prefix can be moved as a whole.
#
# On Windows a plug-in finds its driver DLL beside itself, so stand-ins beside the plug-ins would
# be taken for the vendor's: the toolbox folder (component toolbox) holds no DLL but the plug-ins,
# and the bench gets a folder of its own, <prefix>/${FTBRIDGE_BENCH_TOOLBOX_DIR} (component bench):
# the same toolbox with the stand-in FTD3XX.dll and FTD2XX.dll, the bench's DLLs and simbench.
#
# Files that are not plug-ins but belong on the host's path (the classes, Contents.m) are also
# copied into the build tree's plug-in folder, so tests and users of the build tree see the same
# toolbox as an installed one; so are the documents, under doc/, where the help texts point.
#
# ftbridge_install_toolbox([TARGETS <target>...] [FILES <file>...] [DESTINATION <subfolder>]
#                          [BENCH_ONLY | TOOLBOX_ONLY])
#   Installs the targets' files (plug-ins, DLLs) and the files into the toolbox folder (or its
#   <subfolder>), and on Windows into the bench's folder too. BENCH_ONLY: part of the simulated
#   bench, which on Windows goes into the bench's folder alone. TOOLBOX_ONLY: on Windows, into the
#   toolbox folder alone (a plug-in the bench has a copy of its own of, or the recording kit).

set(FTBRIDGE_TOOLBOX_DIR "ftbridge" CACHE STRING "Folder under the install prefix that holds the toolbox")
if(WIN32 AND FTBRIDGE_BUILD_SIM)
  set(FTBRIDGE_BENCH_TOOLBOX_DIR "${FTBRIDGE_TOOLBOX_DIR}-sim" CACHE STRING
      "Windows: folder under the install prefix that holds the toolbox with the simulated bench")
else()
  set(FTBRIDGE_BENCH_TOOLBOX_DIR "")
endif()

function(ftbridge_install_toolbox)
  cmake_parse_arguments(INSTALL "BENCH_ONLY;TOOLBOX_ONLY" "DESTINATION" "TARGETS;FILES" ${ARGN})
  set(folders "")
  if(NOT FTBRIDGE_BENCH_TOOLBOX_DIR OR NOT INSTALL_BENCH_ONLY)
    list(APPEND folders "${FTBRIDGE_TOOLBOX_DIR}=toolbox")
  endif()
  if(FTBRIDGE_BENCH_TOOLBOX_DIR AND NOT INSTALL_TOOLBOX_ONLY)
    list(APPEND folders "${FTBRIDGE_BENCH_TOOLBOX_DIR}=bench")
  endif()
  foreach(entry ${folders})
    string(REGEX REPLACE "=.*$" "" folder "${entry}")
    string(REGEX REPLACE "^.*=" "" component "${entry}")
    if(INSTALL_DESTINATION)
      string(APPEND folder "/${INSTALL_DESTINATION}")
    endif()
    foreach(target ${INSTALL_TARGETS})
      if(WIN32)
        # The DLL alone: its import library is of no use to a host.
        install(FILES "$<TARGET_FILE:${target}>" DESTINATION "${folder}" COMPONENT ${component})
      else()
        install(TARGETS ${target} LIBRARY DESTINATION "${folder}" RUNTIME DESTINATION "${folder}"
                COMPONENT ${component})
      endif()
    endforeach()
    if(INSTALL_FILES)
      install(FILES ${INSTALL_FILES} DESTINATION "${folder}" COMPONENT ${component})
    endif()
  endforeach()
endfunction()

# Files beside the plug-ins, on the host's path.
set(FTBRIDGE_TOOLBOX_CLASSES
    "${CMAKE_SOURCE_DIR}/usb3/commands/SupBridge.m"
    "${CMAKE_SOURCE_DIR}/usb3/commands/supload.m"
    "${CMAKE_SOURCE_DIR}/usb2/commands/HipBridge.m"
    "${CMAKE_SOURCE_DIR}/toolbox/FtdiBridge.m")
foreach(class_file ${FTBRIDGE_TOOLBOX_CLASSES})
  get_filename_component(class_name "${class_file}" NAME)
  configure_file("${class_file}" "${MEX_OUTPUT_DIR}/${class_name}" COPYONLY)
endforeach()

# Contents.m carries the version on its second line, where the host's ver() reads it. Its entries
# are the first lines of the help files: each family's commands in the order of commands.tsv
# (FTBRIDGE_CONTENTS_<family>), the bridge classes and the bench's control.
function(_ftbridge_contents_entries variable)
  set(entries "")
  foreach(help_file ${ARGN})
    get_filename_component(name "${help_file}" NAME_WE)
    ftbridge_help_summary(summary "${help_file}")
    string(LENGTH "${name}" length)
    set(padding "")
    if(length LESS 9)
      math(EXPR pad "9 - ${length}")
      string(REPEAT " " ${pad} padding)
    endif()
    if(entries)
      string(APPEND entries "\n")
    endif()
    string(APPEND entries "%   ${name}${padding} - ${summary}")
  endforeach()
  set(${variable} "${entries}" PARENT_SCOPE)
endfunction()
foreach(family ${FTBRIDGE_FAMILIES})
  set(help_files "")
  foreach(command ${FTBRIDGE_COMMANDS_${family}})
    list(APPEND help_files "${FTBRIDGE_COMMAND_${command}_HELP}")
  endforeach()
  _ftbridge_contents_entries(FTBRIDGE_CONTENTS_${family} ${help_files})
endforeach()
_ftbridge_contents_entries(FTBRIDGE_CONTENTS_BRIDGES "${CMAKE_SOURCE_DIR}/usb3/commands/SupBridge.m"
                           "${CMAKE_SOURCE_DIR}/usb2/commands/HipBridge.m")
_ftbridge_contents_entries(FTBRIDGE_CONTENTS_BENCH "${CMAKE_SOURCE_DIR}/sim/simbench.m")
string(TIMESTAMP FTBRIDGE_RELEASE_DATE "%d-%b-%Y" UTC)
configure_file("${CMAKE_SOURCE_DIR}/toolbox/Contents.m.in" "${CMAKE_BINARY_DIR}/toolbox/Contents.m" @ONLY)

ftbridge_install_toolbox(FILES ${FTBRIDGE_TOOLBOX_CLASSES} "${CMAKE_BINARY_DIR}/toolbox/Contents.m")
# `help ftbridge` finds Contents.m only in a folder named ftbridge; where the folder has another
# name (the package's, the bench's on Windows) the same text comes as ftbridge.m, a script of
# comments alone.
configure_file("${CMAKE_BINARY_DIR}/toolbox/Contents.m" "${CMAKE_BINARY_DIR}/toolbox/ftbridge.m" COPYONLY)
if(FTBRIDGE_BENCH_TOOLBOX_DIR)
  ftbridge_install_toolbox(FILES "${CMAKE_BINARY_DIR}/toolbox/ftbridge.m" BENCH_ONLY)
endif()

# The documents a toolbox carries: source (from the top of the tree) = path in the toolbox folder.
# Their relative links are written for the source tree; the copies installed have each link to
# another document of this list pointed at that document's place in the toolbox, so the links
# hold in both. The help texts name these paths, from the toolbox folder.
set(FTBRIDGE_TOOLBOX_DOCS
    "docs/user-guide.md=doc/user-guide.md"
    "docs/stream-format.md=doc/stream-format.md"
    "docs/recording.md=doc/recording.md"
    "sim/CONTROL.md=doc/bench/CONTROL.md"
    "sim/README.md=doc/bench/README.md"
    "sim/README_usb2.md=doc/bench/README_usb2.md"
    "LICENSE=LICENSE")
set(FTBRIDGE_TOOLBOX_DOC_DIR "${CMAKE_BINARY_DIR}/toolbox/docs")

function(_ftbridge_toolbox_doc_place out source)
  set(place "")
  foreach(entry ${FTBRIDGE_TOOLBOX_DOCS})
    string(REGEX REPLACE "=.*$" "" from "${entry}")
    if(from STREQUAL source)
      string(REGEX REPLACE "^[^=]*=" "" place "${entry}")
    endif()
  endforeach()
  set(${out} "${place}" PARENT_SCOPE)
endfunction()

function(_ftbridge_toolbox_doc source place)
  file(READ "${CMAKE_SOURCE_DIR}/${source}" text)
  get_filename_component(source_dir "${CMAKE_SOURCE_DIR}/${source}" DIRECTORY)
  get_filename_component(place_dir "/toolbox/${place}" DIRECTORY)
  # Square brackets would hold list elements together in CMake: the links are found in a copy
  # without them, and replaced in the text itself.
  string(REPLACE "[" "{" unbracketed "${text}")
  string(REPLACE "]" "}" unbracketed "${unbracketed}")
  string(REGEX MATCHALL "\\}\\([^)# ]+[)#]" links "${unbracketed}")
  list(REMOVE_DUPLICATES links)
  foreach(link ${links})
    string(REGEX REPLACE "^\\}\\(([^)#]+).$" "\\1" target "${link}")
    if(target MATCHES "^[a-z]+:")
      continue()
    endif()
    get_filename_component(resolved "${source_dir}/${target}" ABSOLUTE)
    file(RELATIVE_PATH resolved "${CMAKE_SOURCE_DIR}" "${resolved}")
    _ftbridge_toolbox_doc_place(target_place "${resolved}")
    if(target_place)
      file(RELATIVE_PATH relative "${place_dir}" "/toolbox/${target_place}")
      string(REPLACE "](${target})" "](${relative})" text "${text}")
      string(REPLACE "](${target}#" "](${relative}#" text "${text}")
    endif()
  endforeach()
  # Written through a copy, so an unchanged document keeps its time stamp.
  file(WRITE "${FTBRIDGE_TOOLBOX_DOC_DIR}/${place}.in" "${text}")
  configure_file("${FTBRIDGE_TOOLBOX_DOC_DIR}/${place}.in" "${FTBRIDGE_TOOLBOX_DOC_DIR}/${place}" COPYONLY)
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${CMAKE_SOURCE_DIR}/${source}")
  configure_file("${FTBRIDGE_TOOLBOX_DOC_DIR}/${place}" "${MEX_OUTPUT_DIR}/${place}" COPYONLY)
  get_filename_component(destination "${place}" DIRECTORY)
  ftbridge_install_toolbox(FILES "${FTBRIDGE_TOOLBOX_DOC_DIR}/${place}" DESTINATION "${destination}")
endfunction()

foreach(entry ${FTBRIDGE_TOOLBOX_DOCS})
  string(REGEX REPLACE "=.*$" "" source "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" place "${entry}")
  _ftbridge_toolbox_doc("${source}" "${place}")
endforeach()

# The examples with their helpers (examples/private/), which the demo cannot run without.
file(GLOB_RECURSE FTBRIDGE_TOOLBOX_EXAMPLES RELATIVE "${CMAKE_SOURCE_DIR}/examples"
     CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/examples/*.m")
foreach(example ${FTBRIDGE_TOOLBOX_EXAMPLES})
  get_filename_component(subfolder "examples/${example}" DIRECTORY)
  ftbridge_install_toolbox(FILES "${CMAKE_SOURCE_DIR}/examples/${example}" DESTINATION "${subfolder}")
endforeach()
