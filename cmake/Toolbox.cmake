# The toolbox a user installs: `cmake --install` puts everything the host loads into one folder,
# <prefix>/${FTBRIDGE_TOOLBOX_DIR} (default ftbridge, a name no host function uses, so
# `help ftbridge` shows our Contents.m): the plug-ins with their help files, the bridge classes,
# simbench, the licence, the user guide, the bench's documentation and the examples. The
# simulated driver libraries go to <prefix>/lib beside it, which is where the plug-ins' run path
# ($ORIGIN/../lib) finds them, in the build tree (build/mex, build/lib) and once installed, so the
# installed prefix can be moved as a whole.
#
# On Windows the toolbox folder (component toolbox) holds the plug-ins that import the vendor's
# DLLs and no DLL but the recording kit's (recording-kit/, a folder of its own), and the bench
# gets a folder of its own, <prefix>/${FTBRIDGE_BENCH_TOOLBOX_DIR} (component bench): the same
# commands built against the stand-ins, which carry DLL names of their own (ftd3xx_sim.dll,
# ftd2xx_sim.dll), the bench's DLLs and simbench. Each folder has a getting-started text
# (README.txt) and its own Contents.m, which lists what that folder holds.
#
# Files that are not plug-ins but belong on the host's path (the classes and functions) are also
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

# Files beside the plug-ins, on the host's path: the bridge classes, supload, and every function
# and class of toolbox/ (toolbox/<name>.m as it is, toolbox/<name>.m.in with the version filled
# in), so that a file added there is installed, packaged, zipped and listed in Contents.m with
# nothing else to edit.
file(GLOB toolbox_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/toolbox/*.m"
     "${CMAKE_SOURCE_DIR}/toolbox/*.m.in")
list(FILTER toolbox_sources EXCLUDE REGEX "/Contents\\.m\\.in$")
list(SORT toolbox_sources)
set(FTBRIDGE_TOOLBOX_FUNCTIONS "${CMAKE_SOURCE_DIR}/usb3/commands/supload.m")
foreach(source ${toolbox_sources})
  if(source MATCHES "\\.in$")
    get_filename_component(name "${source}" NAME)
    string(REGEX REPLACE "\\.in$" "" name "${name}")
    configure_file("${source}" "${CMAKE_BINARY_DIR}/toolbox/${name}" @ONLY)
    list(APPEND FTBRIDGE_TOOLBOX_FUNCTIONS "${CMAKE_BINARY_DIR}/toolbox/${name}")
  else()
    list(APPEND FTBRIDGE_TOOLBOX_FUNCTIONS "${source}")
  endif()
endforeach()
set(FTBRIDGE_TOOLBOX_CLASSES
    "${CMAKE_SOURCE_DIR}/usb3/commands/SupBridge.m"
    "${CMAKE_SOURCE_DIR}/usb2/commands/HipBridge.m"
    ${FTBRIDGE_TOOLBOX_FUNCTIONS})
foreach(class_file ${FTBRIDGE_TOOLBOX_CLASSES})
  get_filename_component(class_name "${class_file}" NAME)
  configure_file("${class_file}" "${MEX_OUTPUT_DIR}/${class_name}" COPYONLY)
endforeach()

# The date of a release: SOURCE_DATE_EPOCH when set, else the time of the commit built, so two
# builds of one commit write the same Contents.m and the same zips; without either, today.
set(FTBRIDGE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT FTBRIDGE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  set(FTBRIDGE_SOURCE_DATE_EPOCH "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" RESULT_VARIABLE git_failed
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT git_failed AND commit_time MATCHES "^[0-9]+$")
      set(FTBRIDGE_SOURCE_DATE_EPOCH "${commit_time}")
    endif()
  endif()
endif()
# Kept for a second build that must make the same release (tests/windows/check_reproducible.cmake).
file(WRITE "${CMAKE_BINARY_DIR}/source-date-epoch.txt" "${FTBRIDGE_SOURCE_DATE_EPOCH}")
if(FTBRIDGE_SOURCE_DATE_EPOCH)
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${FTBRIDGE_SOURCE_DATE_EPOCH}")
  string(TIMESTAMP FTBRIDGE_RELEASE_DATE "%d-%b-%Y" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
else()
  string(TIMESTAMP FTBRIDGE_RELEASE_DATE "%d-%b-%Y" UTC)
endif()

# Contents.m carries the version on its second line, where the host's ver() reads it. Its entries
# are the first lines of the help files: each family's commands in the order of commands.tsv
# (FTBRIDGE_CONTENTS_<family>), the bridge classes, the toolbox's functions and, in a folder that
# holds the bench, the bench's control; each folder's Contents.m lists what that folder holds.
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
_ftbridge_contents_entries(FTBRIDGE_CONTENTS_TOOLBOX ${FTBRIDGE_TOOLBOX_FUNCTIONS})
_ftbridge_contents_entries(bench_entries "${CMAKE_SOURCE_DIR}/sim/simbench.m")
set(FTBRIDGE_BENCH_CONTENTS_SECTION "\n%\n% Simulated bench\n${bench_entries}")

# The toolbox folder's Contents.m (with the bench where the bench shares the folder) and, on
# Windows, the bench's folder's own. `help ftbridge` finds Contents.m only in a folder named
# ftbridge; where the folder has another name (the package's, the bench's on Windows) the same
# text comes as ftbridge.m, a script of comments alone.
set(FTBRIDGE_CONTENTS_BENCH "")
if(FTBRIDGE_BUILD_SIM AND NOT FTBRIDGE_BENCH_TOOLBOX_DIR)
  set(FTBRIDGE_CONTENTS_BENCH "${FTBRIDGE_BENCH_CONTENTS_SECTION}")
endif()
configure_file("${CMAKE_SOURCE_DIR}/toolbox/Contents.m.in" "${CMAKE_BINARY_DIR}/toolbox/Contents.m" @ONLY)
configure_file("${CMAKE_BINARY_DIR}/toolbox/Contents.m" "${CMAKE_BINARY_DIR}/toolbox/ftbridge.m" COPYONLY)
ftbridge_install_toolbox(FILES ${FTBRIDGE_TOOLBOX_CLASSES})
ftbridge_install_toolbox(FILES "${CMAKE_BINARY_DIR}/toolbox/Contents.m" TOOLBOX_ONLY)
if(FTBRIDGE_BENCH_TOOLBOX_DIR)
  set(FTBRIDGE_CONTENTS_BENCH "${FTBRIDGE_BENCH_CONTENTS_SECTION}")
  configure_file("${CMAKE_SOURCE_DIR}/toolbox/Contents.m.in" "${CMAKE_BINARY_DIR}/toolbox-sim/Contents.m" @ONLY)
  configure_file("${CMAKE_BINARY_DIR}/toolbox-sim/Contents.m" "${CMAKE_BINARY_DIR}/toolbox-sim/ftbridge.m" COPYONLY)
  ftbridge_install_toolbox(FILES "${CMAKE_BINARY_DIR}/toolbox-sim/Contents.m"
                           "${CMAKE_BINARY_DIR}/toolbox-sim/ftbridge.m" BENCH_ONLY)
endif()

# The documents a toolbox carries: source (from the top of the tree) = path in the toolbox folder.
# Their relative links are written for the source tree; the copies installed have each link to
# another document of this list pointed at that document's place in the toolbox, so the links
# hold in both. The help texts name these paths, from the toolbox folder.
set(FTBRIDGE_TOOLBOX_DOCS
    "docs/user-guide.md=doc/user-guide.md"
    "docs/stream-format.md=doc/stream-format.md"
    "docs/recording.md=doc/recording.md"
    "docs/conformance.md=doc/conformance.md"
    "sim/CONTROL.md=doc/bench/CONTROL.md"
    "sim/README.md=doc/bench/README.md"
    "sim/README_usb2.md=doc/bench/README_usb2.md"
    "CHANGELOG.md=CHANGELOG.md"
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

# Windows: a getting-started text at the top of each folder a zip unpacks to (README.txt), with
# the version and where problems are reported filled in.
set(FTBRIDGE_REPORT_TO "the ftbridge developers, through the issue tracker or address you had this zip from"
    CACHE STRING "Where the getting-started texts of the release zips ask users to report problems")
if(WIN32)
  configure_file("${CMAKE_SOURCE_DIR}/toolbox/getting-started.txt.in"
                 "${CMAKE_BINARY_DIR}/toolbox/README.txt" @ONLY NEWLINE_STYLE CRLF)
  ftbridge_install_toolbox(FILES "${CMAKE_BINARY_DIR}/toolbox/README.txt" TOOLBOX_ONLY)
  if(FTBRIDGE_BENCH_TOOLBOX_DIR)
    configure_file("${CMAKE_SOURCE_DIR}/toolbox/getting-started-sim.txt.in"
                   "${CMAKE_BINARY_DIR}/toolbox-sim/README.txt" @ONLY NEWLINE_STYLE CRLF)
    ftbridge_install_toolbox(FILES "${CMAKE_BINARY_DIR}/toolbox-sim/README.txt" BENCH_ONLY)
  endif()
endif()

# ftbridge_install_recording_kit(<target> <name> ...)
#   Windows: the recording kit, recording-kit/ in the toolbox folder: each target's DLL under
#   the name given (the taps under the vendor's DLL names) and the recipe, README.txt, which is
#   the user guide's section between the marks "<!-- recording kit -->" and
#   "<!-- end of recording kit -->".
function(ftbridge_install_recording_kit)
  set(kit "${FTBRIDGE_TOOLBOX_DIR}/recording-kit")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs target name)
    install(FILES "$<TARGET_FILE:${target}>" DESTINATION "${kit}" RENAME "${name}" COMPONENT toolbox)
  endwhile()
  file(READ "${CMAKE_SOURCE_DIR}/docs/user-guide.md" guide)
  string(FIND "${guide}" "<!-- recording kit -->" start)
  string(FIND "${guide}" "<!-- end of recording kit -->" end)
  if(start LESS 0 OR end LESS start)
    message(FATAL_ERROR "docs/user-guide.md has no section marked as the recording kit's recipe")
  endif()
  string(LENGTH "<!-- recording kit -->" mark)
  math(EXPR start "${start} + ${mark}")
  math(EXPR length "${end} - ${start}")
  string(SUBSTRING "${guide}" ${start} ${length} recipe)
  string(STRIP "${recipe}" recipe)
  file(WRITE "${CMAKE_BINARY_DIR}/recording-kit/README.txt.in"
       "ftbridge ${PROJECT_VERSION}: recording a session for a bug report (from doc/user-guide.md)\n\n${recipe}\n")
  configure_file("${CMAKE_BINARY_DIR}/recording-kit/README.txt.in"
                 "${CMAKE_BINARY_DIR}/recording-kit/README.txt" @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${CMAKE_BINARY_DIR}/recording-kit/README.txt" DESTINATION "${kit}" COMPONENT toolbox)
endfunction()
