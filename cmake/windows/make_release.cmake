# Makes the Windows release zips from the install rules: each component is installed into a fresh
# staging prefix and its one folder packed as a zip in the build folder. Two builds of one commit
# give the same zips byte for byte: the files go in in the order of their sorted names, every
# entry carries the same time (SOURCE_DATE_EPOCH, the commit's time; in UTC) and no path but the
# one inside the zip.
#   -DBUILD_DIR=<build folder> -DSTAGING=<scratch folder>
#   -DZIPS=<component>=<folder>=<zip file>,...
#   -DSOURCE_DATE_EPOCH=<seconds since 1970>   (empty: the time of packing)
#   -DPYTHON=<python3>                         packs with make_zip.py beside this file
cmake_minimum_required(VERSION 3.22)
if(NOT SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  string(TIMESTAMP SOURCE_DATE_EPOCH "%s" UTC)
endif()
string(REPLACE "," ";" zips "${ZIPS}")
foreach(entry ${zips})
  string(REPLACE "=" ";" fields "${entry}")
  list(GET fields 0 component)
  list(GET fields 1 folder)
  list(GET fields 2 zip)
  set(prefix "${STAGING}/${component}")
  file(REMOVE_RECURSE "${prefix}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                          --component ${component}
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0 OR NOT IS_DIRECTORY "${prefix}/${folder}")
    message(FATAL_ERROR "installing the component ${component} gave no folder ${folder}")
  endif()
  file(GLOB top RELATIVE "${prefix}" "${prefix}/*")
  if(NOT top STREQUAL folder)
    message(FATAL_ERROR "the component ${component} installs more than the folder ${folder}: ${top}")
  endif()
  file(REMOVE "${BUILD_DIR}/${zip}")
  file(GLOB_RECURSE files RELATIVE "${prefix}" "${prefix}/${folder}/*")
  list(SORT files)
  string(REPLACE ";" "\n" file_list "${files}")
  file(WRITE "${STAGING}/${component}-files.txt" "${file_list}\n")
  # cmake -E tar would record each file's access and change times as well.
  execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/make_zip.py" "${BUILD_DIR}/${zip}"
                          "${prefix}" "${SOURCE_DATE_EPOCH}" "${STAGING}/${component}-files.txt"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not pack ${BUILD_DIR}/${zip}")
  endif()
  message(STATUS "${BUILD_DIR}/${zip}")
endforeach()
