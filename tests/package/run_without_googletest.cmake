# The Octave package from a fresh build tree on a machine without GoogleTest (find_package is
# told not to find it): the configure step must say that the tests are switched off and go on,
# and the package must build. Inputs: SOURCE_DIR, WORK_DIR.
# The build it starts needs no sanitizer runtime preloaded (the sanitizer run preloads one for
# Octave's sake), and a preloaded one stalled its archive step.
unset(ENV{LD_PRELOAD})
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}"
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring without GoogleTest failed (exit ${result}):\n${output}\n${errors}")
endif()
if(NOT output MATCHES "GoogleTest not found: the tests are switched off \\(BUILD_TESTING=OFF\\)")
  message(FATAL_ERROR "configuring without GoogleTest did not say that the tests are off:\n${output}")
endif()
if(EXISTS "${WORK_DIR}/tests")
  message(FATAL_ERROR "the tests were configured without GoogleTest")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}" --target octave_package
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(GLOB archive "${WORK_DIR}/ftbridge-*.tar.gz")
if(NOT result EQUAL 0 OR NOT archive)
  message(FATAL_ERROR "the package did not build without GoogleTest (exit ${result}):\n${output}\n${errors}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
