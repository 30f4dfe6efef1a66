# Runs one Octave test file (its %!test blocks) in a fresh octave-cli with the plug-ins and the
# test helpers on the path; fails unless every block passes. Octave may print a harmless
# "ignoring const execution_exception& while preparing to exit" line at exit.
execute_process(
  COMMAND "${OCTAVE}" --norc --no-history --no-window-system --eval
          "addpath('${MEX_DIR}'); addpath('${TEST_DIR}/lib'); [passed, total] = test('${TEST_FILE}', 'quiet', stdout); printf('%d passed, %d failed\\n', passed, total - passed); exit(double(total == 0 || passed != total));"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Octave tests in ${TEST_FILE} failed (exit ${result})")
endif()
