# Installs the build into a fresh temporary prefix with `cmake --install`, moves the whole prefix
# somewhere else (an installed tree must not depend on where it was installed), and runs
# check_installed_toolbox.m, over the commands of commands.tsv, in a fresh octave-cli that has only
# the moved toolbox folder on its path. Inputs: BUILD_DIR, WORK_DIR, OCTAVE, CHECK_DIR, TOOLBOX_DIR.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/installed"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result})")
endif()
file(RENAME "${WORK_DIR}/installed" "${WORK_DIR}/moved")
set(toolbox "${WORK_DIR}/moved/${TOOLBOX_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/CommandTable.cmake")
ftbridge_read_command_table()
list(JOIN FTBRIDGE_COMMANDS "','" commands)
execute_process(
  COMMAND "${OCTAVE}" --norc --no-history --no-window-system --eval
          "addpath('${toolbox}'); cd('${CHECK_DIR}'); check_installed_toolbox('${toolbox}', {'${commands}'});"
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed toolbox failed its check (exit ${result})")
endif()

# Every link of the installed documents and help texts holds in the moved tree.
include("${CMAKE_CURRENT_LIST_DIR}/../docs/doc_links.cmake")
ftbridge_doc_links("${toolbox}" broken)
if(broken)
  list(JOIN broken "\n  " lines)
  message(FATAL_ERROR "links that lead nowhere in the installed toolbox:\n  ${lines}")
endif()
