# The README's recipe for keeping the package in a folder of one's choice, run as written on a
# fresh account (an empty home folder): its shell block, then its Octave block with the archive
# built here in place of the README's build/ftbridge-<version>.tar.gz; then a later session that
# names the folder again (the Octave block without its install) must load the package from there.
# Inputs: README, ARCHIVE, WORK_DIR, OCTAVE.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/home")
include("${CMAKE_CURRENT_LIST_DIR}/../docs/readme_text.cmake")
ftbridge_readme_from("${README}" "package in a folder of your choice" readme)
string(REGEX MATCH "```sh\n([^`]*)```[ \n]*```matlab\n([^`]*)```" blocks "${readme}")
if(NOT blocks)
  message(FATAL_ERROR "the recipe is not a sh block followed by a matlab block")
endif()
set(shell_block "${CMAKE_MATCH_1}")
set(octave_block "${CMAKE_MATCH_2}")
string(REGEX REPLACE "build/ftbridge-[0-9.]+\\.tar\\.gz" "${ARCHIVE}" octave_block "${octave_block}")
string(REGEX REPLACE "[^\n]*pkg install[^\n]*\n" "" later_block "${octave_block}")
set(home "${WORK_DIR}/home")
# Each step is a file of its own, so the recipe's lines reach the shell and Octave as written.
file(WRITE "${WORK_DIR}/shell.sh" "${shell_block}")
file(WRITE "${WORK_DIR}/first.m" "${octave_block}")
file(WRITE "${WORK_DIR}/later.m" "${later_block}
where = which('supopen');
if ! strncmp(where, '${home}/octave-packages/', numel('${home}/octave-packages/'))
  printf('supopen resolves to \"%s\"\\n', where);
  exit(3);
end
")
foreach(step shell first later)
  if(step STREQUAL "shell")
    set(command sh "${WORK_DIR}/shell.sh")
  else()
    set(command "${OCTAVE}" --norc --no-history --no-window-system "${WORK_DIR}/${step}.m")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "HOME=${home}" OMP_NUM_THREADS=4 ${command}
                  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR errors MATCHES "error:")
    message(FATAL_ERROR "the README's recipe failed at its ${step} step (exit ${result}):\n${output}\n${errors}")
  endif()
endforeach()
