# Lays out the Octave package from its manifest (lines "<file>=<path in the package>") in a
# fresh staging folder and packs it as a .tar.gz whose top folder is the package's name.
# Inputs: MANIFEST, STAGING, ARCHIVE.
file(REMOVE_RECURSE "${STAGING}")
file(STRINGS "${MANIFEST}" entries)
foreach(entry ${entries})
  string(REGEX REPLACE "=.*$" "" source "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" destination "${entry}")
  get_filename_component(folder "${STAGING}/${destination}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${source}" "${STAGING}/${destination}")
endforeach()
get_filename_component(parent "${STAGING}" DIRECTORY)
get_filename_component(top "${STAGING}" NAME)
file(REMOVE "${ARCHIVE}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf "${ARCHIVE}" "${top}"
                WORKING_DIRECTORY "${parent}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "could not pack ${ARCHIVE}")
endif()
