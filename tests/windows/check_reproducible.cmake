# Two builds of one commit in different folders make the same release zips, byte for byte: the
# build of this tree (FIRST_BUILD, its zips already made) and a second one, configured here in
# SECOND_BUILD from the same sources with the same settings and the same SOURCE_DATE_EPOCH (the
# one the first build took, which it keeps in source-date-epoch.txt), without its tests. On a
# difference, the entries that differ are named.
#   -DSOURCE_DIR -DFIRST_BUILD -DSECOND_BUILD -DTOOLCHAIN -DBUILD_TYPE -DGENERATOR
#   -DZIPS=<zip>,<zip>...
cmake_minimum_required(VERSION 3.22)
file(READ "${FIRST_BUILD}/source-date-epoch.txt" EPOCH)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${EPOCH}"
                        "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${SECOND_BUILD}" -G "${GENERATOR}"
                        "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
                        -DBUILD_TESTING=OFF
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the second build does not configure")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${SECOND_BUILD}" --target release -j 4
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the second build does not build its release zips")
endif()

string(REPLACE "," ";" ZIPS "${ZIPS}")
set(failures "")
foreach(zip ${ZIPS})
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${FIRST_BUILD}/${zip}" "${SECOND_BUILD}/${zip}"
                  RESULT_VARIABLE differ)
  if(NOT differ)
    message(STATUS "${zip}: the same in both builds")
    continue()
  endif()
  # Which entries differ.
  set(unpacked "${SECOND_BUILD}/compare")
  file(REMOVE_RECURSE "${unpacked}")
  foreach(side first second)
    file(MAKE_DIRECTORY "${unpacked}/${side}")
    if(side STREQUAL "first")
      set(from "${FIRST_BUILD}/${zip}")
    else()
      set(from "${SECOND_BUILD}/${zip}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${from}" WORKING_DIRECTORY "${unpacked}/${side}")
  endforeach()
  file(GLOB_RECURSE entries RELATIVE "${unpacked}/first" "${unpacked}/first/*")
  set(differing "")
  foreach(entry ${entries})
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${unpacked}/first/${entry}"
                            "${unpacked}/second/${entry}" RESULT_VARIABLE entry_differs)
    if(entry_differs)
      list(APPEND differing "${entry}")
    endif()
  endforeach()
  if(NOT differing)
    set(differing "(no file: the zip's own records)")
  endif()
  list(JOIN differing ", " shown)
  list(APPEND failures "${zip} differs between the builds: ${shown}")
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "release zips:\n  ${text}")
endif()
