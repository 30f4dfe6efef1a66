# ctest script: every C++ source of the tree is as clang-format leaves it (the style in
# .clang-format), so a change that drifts from it is seen before review.
#   -DCLANG_FORMAT=<clang-format> -DSOURCE_DIR=<tree>
cmake_minimum_required(VERSION 3.22)
set(folders driver device platform usb3 usb2 sim tap bench tests cmake/windows)
set(sources "")
foreach(folder ${folders})
  file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.c"
       "${SOURCE_DIR}/${folder}/*.h")
  list(APPEND sources ${found})
endforeach()
if(NOT sources)
  message(FATAL_ERROR "no C++ sources found under ${SOURCE_DIR}")
endif()
set(drifted "")
foreach(source ${sources})
  execute_process(COMMAND "${CLANG_FORMAT}" --style=file --dry-run -Werror "${source}"
                  WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE failed
                  OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    list(APPEND drifted "${name}")
  endif()
endforeach()
if(drifted)
  list(JOIN drifted "\n  " listed)
  message(FATAL_ERROR "not formatted (run clang-format -i on them):\n  ${listed}")
endif()
