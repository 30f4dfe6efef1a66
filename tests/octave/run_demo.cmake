# Runs the quick-start demo in a fresh octave-cli and checks that it finished and saved both plots.
file(REMOVE_RECURSE "${OUTPUT_DIR}")
execute_process(
  COMMAND "${OCTAVE}" --norc --no-history --no-window-system --eval
          "addpath('${MEX_DIR}'); addpath('${EXAMPLES_DIR}'); acquisition_demo('OutputFolder', '${OUTPUT_DIR}')"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
message("${output}")
if(NOT result EQUAL 0 OR NOT output MATCHES "demo finished")
  message(FATAL_ERROR "the demo failed (exit ${result}):\n${errors}")
endif()
foreach(plot usb3_acquisition.png usb2_acquisition.png)
  file(SIZE "${OUTPUT_DIR}/${plot}" size)
  if(size LESS 10000)
    message(FATAL_ERROR "the demo's plot ${plot} is missing or empty (${size} bytes)")
  endif()
endforeach()
