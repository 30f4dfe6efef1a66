# The toolbox a user installs: `cmake --install` puts everything the host loads into one folder,
# <prefix>/${FTBRIDGE_TOOLBOX_DIR} (default ftbridge, a name no host function uses, so
# `help ftbridge` shows our Contents.m): the plug-ins with their help files, the bridge classes,
# simbench, the licence, the user guide, the bench's documentation and the examples. The
# simulated driver libraries go to <prefix>/lib beside it, which is where the plug-ins' run path
# ($ORIGIN/../lib) finds them, in the build tree (build/mex, build/lib) and once installed, so the
# installed prefix can be moved as a whole.
#
# Files that are not plug-ins but belong on the host's path (the classes, Contents.m) are also
# copied into the build tree's plug-in folder, so tests and users of the build tree see the same
# toolbox as an installed one.

set(FTBRIDGE_TOOLBOX_DIR "ftbridge" CACHE STRING "Folder under the install prefix that holds the toolbox")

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

# The classes open a bridge by its menu number through this answer to the open commands' prompt.
configure_file("${CMAKE_SOURCE_DIR}/toolbox/prompt_answer/input.m" "${MEX_OUTPUT_DIR}/prompt_answer/input.m" COPYONLY)
install(FILES "${CMAKE_SOURCE_DIR}/toolbox/prompt_answer/input.m" DESTINATION "${FTBRIDGE_TOOLBOX_DIR}/prompt_answer")

install(FILES ${FTBRIDGE_TOOLBOX_CLASSES} "${CMAKE_BINARY_DIR}/toolbox/Contents.m" "${CMAKE_SOURCE_DIR}/LICENSE"
        DESTINATION "${FTBRIDGE_TOOLBOX_DIR}")
install(FILES "${CMAKE_SOURCE_DIR}/docs/user-guide.md" DESTINATION "${FTBRIDGE_TOOLBOX_DIR}/doc")
install(FILES "${CMAKE_SOURCE_DIR}/sim/CONTROL.md" "${CMAKE_SOURCE_DIR}/sim/README.md"
              "${CMAKE_SOURCE_DIR}/sim/README_usb2.md"
        DESTINATION "${FTBRIDGE_TOOLBOX_DIR}/doc/bench")
install(DIRECTORY "${CMAKE_SOURCE_DIR}/examples/" DESTINATION "${FTBRIDGE_TOOLBOX_DIR}/examples"
        FILES_MATCHING PATTERN "*.m")
